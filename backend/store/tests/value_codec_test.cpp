#include <gtest/gtest.h>

#include <limits>

#include "store/value_codec.h"

namespace kelvari::fs {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<Value> ascending_sample() {
  const auto ref = [](const char* s) { return Value::reference(s); };
  return {
      Value::null(), Value::boolean(false), Value::boolean(true), Value::number(kNaN),
      Value::number(-std::numeric_limits<double>::infinity()), Value::integer(-3), Value::number(-0.5), Value::integer(0),
      Value::number(0.25), Value::integer(1), Value::integer(1000000),
      Value::timestamp({-5, 0}), Value::timestamp({0, 0}), Value::timestamp({0, 7}), Value::timestamp({1700000000, 0}),
      Value::string(""), Value::string(std::string("\0", 1)), Value::string("a"), Value::string(std::string("a\0", 2)),
      Value::string("a\x01"), Value::string("ab"), Value::string("\xF0\x9F\x98\x80"),
      Value::bytes(""), Value::bytes("\xFF"),
      ref("p/a"), ref("p/a/b"), ref("p/a-"), ref("p/b"),
      Value::geo_point({-1, 0}), Value::geo_point({0, 0}),
      Value::array({}), Value::array({Value::integer(1)}), Value::array({Value::integer(1), Value::null()}),
      Value::array({Value::integer(2)}),
      Value::map({}), Value::map({{"a", Value::null()}}), Value::map({{"a", Value::integer(1)}}),
      Value::map({{"a", Value::integer(1)}, {"b", Value::null()}}), Value::map({{"b", Value::null()}}),
  };
}

TEST(IndexKey, OrderFollowsValueOrderAndEqualValuesShareKeys) {
  const auto values = ascending_sample();
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t j = i + 1; j < values.size(); ++j) {
      ASSERT_LT(compare(values[i], values[j]), 0) << i << " " << j;  // the sample itself is ordered
      EXPECT_LT(index_key(values[i]), index_key(values[j])) << i << " vs " << j;
    }
  EXPECT_EQ(index_key(Value::integer(1)), index_key(Value::number(1.0)));
  EXPECT_EQ(index_key(Value::number(-0.0)), index_key(Value::integer(0)));
  EXPECT_EQ(index_key(Value::array({Value::integer(2)})), index_key(Value::array({Value::number(2.0)})));
}

TEST(FieldsBlob, RoundTripsExactlyAndRejectsDamage) {
  const Map fields = {{"all", Value::array(ascending_sample())},
                      {"nested", Value::map({{"deep", Value::map({{"x", Value::number(-0.0)}})}})},
                      {"max", Value::integer(std::numeric_limits<int64_t>::max())},
                      {"min", Value::integer(std::numeric_limits<int64_t>::min())}};
  const std::string blob = encode_fields(fields);
  auto back = decode_fields(blob);
  ASSERT_TRUE(back);
  EXPECT_TRUE(identical(*back, fields));
  for (size_t cut = 0; cut < blob.size(); ++cut) EXPECT_FALSE(decode_fields(blob.substr(0, cut))) << cut;
  EXPECT_FALSE(decode_fields(blob + "x"));
  EXPECT_FALSE(decode_fields("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"));  // absurd count
}

TEST(IndexEntries, CoverNestedFieldsAndArrayElements) {
  const Map fields = {{"tags", Value::array({Value::string("a"), Value::string("a"), Value::string("b")})},
                      {"m", Value::map({{"k.x", Value::integer(1)}})}};
  const auto entries = index_entries(fields);
  std::vector<std::pair<std::string, int>> seen;
  for (const auto& e : entries) seen.emplace_back(e.field, e.kind);
  const std::vector<std::pair<std::string, int>> expected = {
      {"m", kIndexValue}, {"m.`k.x`", kIndexValue}, {"tags", kIndexValue}, {"tags", kIndexArrayElement}, {"tags", kIndexArrayElement}};
  EXPECT_EQ(seen, expected);  // duplicates of "a" collapse into one element entry
}

}  // namespace
}  // namespace kelvari::fs
