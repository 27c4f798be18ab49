#include "wire_values.h"

#include <cmath>
#include <cstdio>

namespace kelvari::seed::wire {

using namespace std::chrono;

std::string rfc3339(Time t) {
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<microseconds> tod{t - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%06ldZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<long>(tod.hours().count()),
                static_cast<long>(tod.minutes().count()), static_cast<long>(tod.seconds().count()),
                static_cast<long>(tod.subseconds().count()));
  return buf;
}

Json timestamp(Time t) { return Json{{"timestampValue", rfc3339(t)}}; }

Json js_number(double d) {
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
    return integer(static_cast<std::int64_t>(d));
  return real(d);
}

Json array(std::vector<Json> values) {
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
