#include <gtest/gtest.h>

#include <cmath>

#include "core/value_json.h"

namespace kelvari::fs {
namespace {

using nlohmann::json;

// Text the SDK sends → the same text back (after canonical formatting).
TEST(ValueJson, RoundTripsWhatTheSdkSends) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: same as in
  };
  const Case cases[] = {
      {R"({"nullValue":"NULL_VALUE"})", nullptr},
      {R"({"nullValue":null})", R"({"nullValue":"NULL_VALUE"})"},
      {R"({"booleanValue":true})", nullptr},
      {R"({"integerValue":"-9223372036854775808"})", nullptr},
      {R"({"integerValue":"9223372036854775807"})", nullptr},
      {R"({"integerValue":42})", R"({"integerValue":"42"})"},
      {R"({"doubleValue":1.5})", nullptr},
      {R"({"doubleValue":1152921504606847000})", R"({"doubleValue":1.152921504606847e+18})"},
      {R"({"doubleValue":"NaN"})", nullptr},
      {R"({"doubleValue":"Infinity"})", nullptr},
      {R"({"doubleValue":"-Infinity"})", nullptr},
      {R"({"doubleValue":"-0"})", R"({"doubleValue":-0.0})"},
      {R"({"timestampValue":"2023-11-14T22:13:20.123000000Z"})", R"({"timestampValue":"2023-11-14T22:13:20.123000Z"})"},
      {R"({"timestampValue":{"seconds":"1700000000","nanos":5}})", R"({"timestampValue":"2023-11-14T22:13:20.000000005Z"})"},
      {R"({"stringValue":"é 😀 \u0000"})", nullptr},
      {R"({"bytesValue":"AQL/"})", nullptr},
      {R"({"referenceValue":"projects/p/databases/(default)/documents/x/y"})", nullptr},
      {R"({"geoPointValue":{"latitude":1.5,"longitude":-2.25}})", nullptr},
      {R"({"arrayValue":{}})", nullptr},
      {R"({"arrayValue":{"values":[{"integerValue":"1"},{"arrayValue":{}}]}})", nullptr},
      {R"({"mapValue":{}})", R"({"mapValue":{"fields":{}}})"},
      {R"({"mapValue":{"fields":{"a.b":{"stringValue":"x"},"c d":{"mapValue":{"fields":{}}}}}})", nullptr},
  };
  for (const auto& c : cases) {
    auto v = value_from_json(json::parse(c.in));
    ASSERT_TRUE(v.ok()) << c.in << ": " << v.error().message();
    EXPECT_EQ(value_to_json(*v), json::parse(c.out ? c.out : c.in)) << c.in;
  }
}

TEST(ValueJson, KeepsTypesAndSpecialDoubles) {
  EXPECT_EQ(value_from_json(json::parse(R"({"integerValue":"1"})"))->type(), Value::Type::integer);
  EXPECT_EQ(value_from_json(json::parse(R"({"doubleValue":1})"))->type(), Value::Type::double_);
  EXPECT_TRUE(value_from_json(json::parse(R"({"doubleValue":"NaN"})"))->is_nan());
  EXPECT_TRUE(std::signbit(value_from_json(json::parse(R"({"doubleValue":"-0"})"))->as_double()));
  EXPECT_EQ(value_from_json(json::parse(R"({"stringValue":"\ud83d\ude00"})"))->as_string(), "\xF0\x9F\x98\x80");
}

TEST(ValueJson, MalformedInputIsAnErrorValue) {
  const char* cases[] = {
      R"(null)", R"([])", R"("x")", R"({})",
      R"({"integerValue":"1","stringValue":"a"})",
      R"({"integerValue":"9223372036854775808"})", R"({"integerValue":"1.5"})", R"({"integerValue":"12abc"})",
      R"({"integerValue":1.5})", R"({"integerValue":true})", R"({"integerValue":""})",
      R"({"doubleValue":"fast"})", R"({"doubleValue":null})", R"({"booleanValue":"true"})",
      R"({"timestampValue":"yesterday"})", R"({"timestampValue":{"nanos":1000000000}})",
      R"({"stringValue":5})", R"({"bytesValue":"A"})", R"({"bytesValue":"AQ-_"})", R"({"referenceValue":1})",
      R"({"geoPointValue":{"latitude":91,"longitude":0}})", R"({"geoPointValue":{"latitude":"x"}})", R"({"geoPointValue":7})",
      R"({"arrayValue":{"values":{}}})", R"({"arrayValue":{"values":[1]}})", R"({"arrayValue":[]})",
      R"({"mapValue":{"fields":[]}})", R"({"mapValue":{"fields":{"a":1}}})", R"({"mapValue":"x"})",
      R"({"unknownValue":1})",
  };
  for (const char* c : cases) {
    auto v = value_from_json(json::parse(c));
    EXPECT_FALSE(v.ok()) << c;
    if (!v) EXPECT_EQ(v.error().code(), StatusCode::invalid_argument);
  }
}

TEST(ValueJson, DeepNestingIsRefusedNotACrash) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += R"({"arrayValue":{"values":[)";
  deep += R"({"nullValue":null})";
  for (int i = 0; i < 5000; ++i) deep += "]}}";
  auto v = value_from_json(json::parse(deep));
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().code(), StatusCode::invalid_argument);
}

}  // namespace
}  // namespace kelvari::fs
