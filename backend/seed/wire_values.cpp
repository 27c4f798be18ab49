/*
 * Builds the Firestore JSON values that need more than a one-line wrapper, each an object whose
 * single key names the value's type.
 */
#include "wire_values.h"

#include <cmath>
#include <cstdio>

#include "core/timestamp.h"

namespace kelvari::seed::wire {

using namespace std::chrono;

std::string rfc3339(Time t) { return fs::format_rfc3339(fs::Timestamp::from_micros(t.time_since_epoch().count())); }

Json timestamp(Time t) { return Json{{"timestampValue", rfc3339(t)}}; }

Json js_number(double d) {
  // Below 2^53 a double holds whole numbers exactly: 3.0 becomes integerValue "3", while 2.5, NaN
  // and infinities stay doubleValue.
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
    return integer(static_cast<std::int64_t>(d));
  return real(d);
}

Json array(std::vector<Json> values) {
  // An empty list leaves out "values" altogether, as map does with "fields".
  if (values.empty()) return Json{{"arrayValue", Json::object()}};
  return Json{{"arrayValue", {{"values", std::move(values)}}}};
}

Json strings(const std::vector<std::string>& values) {
  std::vector<Json> out;
  out.reserve(values.size());
  for (const auto& v : values) out.push_back(string(v));
  return array(std::move(out));
}

Json map(Json fields) {
  if (fields.empty()) return Json{{"mapValue", Json::object()}};
  return Json{{"mapValue", {{"fields", std::move(fields)}}}};
}

}  // namespace kelvari::seed::wire
