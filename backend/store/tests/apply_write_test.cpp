#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "store/apply_write.h"

namespace kelvari::fs {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

FieldTransform numeric(FieldTransform::Kind kind, Value operand) {
  FieldTransform t;
  t.field = FieldPath({"n"});
  t.kind = kind;
  t.operand = std::move(operand);
  return t;
}

FieldTransform array_op(FieldTransform::Kind kind, Array elements) {
  FieldTransform t;
  t.field = FieldPath({"n"});
  t.kind = kind;
  t.elements = std::move(elements);
  return t;
}

TEST(Transforms, NumericRules) {
  using K = FieldTransform::Kind;
  const Value str = Value::string("x");
  struct Case {
    K kind;
    std::optional<Value> current;
    Value operand;
    Value expected;  // compared with identical(): type matters
  };
  const Case cases[] = {
      {K::increment, Value::integer(1), Value::integer(2), Value::integer(3)},
      {K::increment, Value::integer(1), Value::number(0.5), Value::number(1.5)},
      {K::increment, Value::number(1.5), Value::integer(1), Value::number(2.5)},
      {K::increment, std::nullopt, Value::integer(2), Value::integer(2)},
      {K::increment, str, Value::number(2.5), Value::number(2.5)},
      {K::increment, Value::integer(kMax), Value::integer(1), Value::integer(kMax)},
      {K::increment, Value::integer(-kMax), Value::integer(-5), Value::integer(std::numeric_limits<int64_t>::min())},
      {K::maximum, Value::integer(3), Value::number(3.5), Value::number(3.5)},
      {K::maximum, Value::integer(3), Value::number(3.0), Value::integer(3)},  // equivalent: keep stored
      {K::maximum, Value::number(0.0), Value::number(-0.0), Value::number(0.0)},
      {K::maximum, Value::integer(3), Value::number(kNaN), Value::number(kNaN)},
      {K::maximum, std::nullopt, Value::integer(7), Value::integer(7)},
      {K::maximum, str, Value::integer(7), Value::integer(7)},
      {K::minimum, Value::number(2.5), Value::integer(2), Value::integer(2)},
      {K::minimum, Value::integer(2), Value::integer(9), Value::integer(2)},
      {K::minimum, Value::number(kNaN), Value::integer(1), Value::number(kNaN)},
  };
  for (const auto& c : cases) {
    const auto [value, result] = apply_transform(numeric(c.kind, c.operand), c.current ? &*c.current : nullptr, {});
    EXPECT_TRUE(identical(value, c.expected)) << static_cast<int>(c.kind);
    EXPECT_TRUE(identical(result, c.expected));
  }
}

TEST(Transforms, ArrayRulesAndServerTime) {
  using K = FieldTransform::Kind;
  const auto i = [](int64_t n) { return Value::integer(n); };
  const Value current = Value::array({i(1), i(2), i(1), Value::string("a")});
  struct Case {
    K kind;
    const Value* current;
    Array elements;
    Array expected;
  };
  const Value scalar = Value::string("x");
  const Case cases[] = {
      {K::append_missing_elements, &current, {i(2), i(3), i(3)}, {i(1), i(2), i(1), Value::string("a"), i(3)}},
      {K::append_missing_elements, nullptr, {i(3), i(3)}, {i(3)}},
      {K::append_missing_elements, &scalar, {i(3)}, {i(3)}},
      {K::remove_all_from_array, &current, {i(1), Value::number(2.0)}, {Value::string("a")}},
      {K::remove_all_from_array, &scalar, {i(1)}, {}},
      {K::remove_all_from_array, nullptr, {i(1)}, {}},
  };
  for (const auto& c : cases) {
    const auto [value, result] = apply_transform(array_op(c.kind, c.elements), c.current, {});
    EXPECT_TRUE(identical(value, Value::array(c.expected)));
    EXPECT_TRUE(result.is_null());  // the client computes array results itself
  }
  FieldTransform now;
  now.kind = K::server_timestamp;
  const Timestamp t{1700000000, 123000};
  EXPECT_EQ(apply_transform(now, nullptr, t).first.as_timestamp(), t);
}

TEST(ApplyWrite, MaskMergesAndDeletesAndNoOpsKeepTheVersion) {
  Document before{ResourcePath::parse("c/d").value(),
                  {{"a", Value::integer(1)}, {"m", Value::map({{"x", Value::integer(1)}, {"y", Value::integer(2)}})}},
                  Timestamp{1, 0}, Timestamp{2, 0}};
  Write w;
  w.path = before.path;
  w.fields = {{"m", Value::map({{"x", Value::integer(5)}})}, {"ignored", Value::integer(9)}};
  w.update_mask = std::vector<FieldPath>{FieldPath({"m", "x"}), FieldPath({"m", "y"}), FieldPath({"b"})};
  auto r = apply_write(before, w, Timestamp{3, 0});
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->changed);
  const Map expected = {{"a", Value::integer(1)}, {"m", Value::map({{"x", Value::integer(5)}})}};
  EXPECT_TRUE(identical(r->after->fields, expected));
  EXPECT_EQ(r->after->create_time, (Timestamp{1, 0}));
  EXPECT_EQ(r->after->update_time, (Timestamp{3, 0}));

  Write same;
  same.path = before.path;
  same.fields = before.fields;
  auto noop = apply_write(before, same, Timestamp{4, 0});
  ASSERT_TRUE(noop.ok());
  EXPECT_FALSE(noop->changed);
  EXPECT_EQ(noop->result.update_time, before.update_time);
}

}  // namespace
}  // namespace kelvari::fs
