/*
 * Pins down two relations over values: the total order given by compare, and the stricter
 * identical. The first test walks one ascending table and compares each pair in both directions,
 * so a rule that holds only between neighbours, or only one way round, fails. The second sets
 * operator== beside identical on chosen pairs, and the third covers reference segments of the form
 * __idN__.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/value.h"

namespace kelvari::fs {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Value str(const char* s) { return Value::string(s); }
Value ref(const char* s) { return Value::reference(s); }
Value arr(Array a) { return Value::array(std::move(a)); }
Value map(Map m) { return Value::map(std::move(m)); }

// Every value is strictly less than the next one, across and within type classes.
TEST(ValueOrder, AscendingTableIsStrictlyOrdered) {
  // Position is the expected rank, so a new value must go exactly where it sorts, and two values
  // that compare equal, such as integer 1 and double 1.0, can't both be listed. The rows around
  // 2^53 and 2^63 catch a comparison that converts the integer to double: INT64_MAX would round to
  // 2^63 and tie with the row after it. The one-byte NUL value passes its length because a plain C
  // string would end at the NUL and be empty.
  const std::vector<Value> ascending = {
      Value::null(),
      Value::boolean(false),
      Value::boolean(true),
      Value::number(kNaN),
      Value::number(-kInf),
      Value::integer(std::numeric_limits<int64_t>::min()),
      Value::number(-1.5),
      Value::integer(-1),
      Value::number(-0.5),
      Value::integer(0),
      Value::number(0.5),
      Value::integer(1),
      Value::number(1.5),
      Value::integer(9007199254740992),   // 2^53
      Value::integer(9007199254740993),   // 2^53 + 1: not representable as a double
      Value::number(9007199254740994.0),
      Value::integer(std::numeric_limits<int64_t>::max()),
      Value::number(9223372036854775808.0),  // 2^63
      Value::number(kInf),
      Value::timestamp({-1, 999'999'999}),
      Value::timestamp({0, 0}),
      Value::timestamp({0, 1}),
      Value::timestamp({1, 0}),
      str(""),
      str("A"),
      str("a"),
      str("ab"),
      str("b"),
      str("\xC3\xA9"),          // é (U+00E9)
      str("\xEF\xBF\xBF"),      // U+FFFF
      str("\xF0\x9F\x98\x80"),  // 😀 U+1F600: above U+FFFF in UTF-8 byte order (UTF-16 would differ)
      Value::bytes(""),
      Value::bytes(std::string("\x00", 1)),
      Value::bytes("\x01"),
      Value::bytes("\xFF"),
      ref("projects/p/databases/d/documents/a/b"),
      ref("projects/p/databases/d/documents/a/b/c/d"),
      ref("projects/p/databases/d/documents/a-/b"),  // segment-wise: "a" < "a-" (string order would differ)
      ref("projects/p/databases/d/documents/b/a"),
      Value::geo_point({-10, 5}),
      Value::geo_point({0, -5}),
      Value::geo_point({0, 5}),
      arr({}),
      arr({Value::integer(1)}),
      arr({Value::integer(1), Value::integer(2)}),
      arr({Value::integer(2)}),
      map({{"__type__", str("__vector__")}, {"value", arr({Value::number(9)})}}),
      map({{"__type__", str("__vector__")}, {"value", arr({Value::number(1), Value::number(2)})}}),
      map({}),
      map({{"a", Value::integer(1)}}),
      map({{"a", Value::integer(1)}, {"b", Value::integer(0)}}),
      map({{"a", Value::integer(2)}}),
      map({{"b", Value::integer(0)}}),
  };
  for (size_t i = 0; i < ascending.size(); ++i) {
    EXPECT_EQ(compare(ascending[i], ascending[i]), 0) << i;
    // Starting at i + 1 covers every pair once; testing all pairs rather than neighbours also
    // catches an order that isn't transitive.
    for (size_t j = i + 1; j < ascending.size(); ++j) {
      EXPECT_LT(compare(ascending[i], ascending[j]), 0) << i << " vs " << j;
      EXPECT_GT(compare(ascending[j], ascending[i]), 0) << j << " vs " << i;
    }
  }
}

TEST(ValueOrder, EqualityAcrossRepresentations) {
  struct Case {
    Value a, b;
    bool equal, identical;
  };
  // Integer 0 against -0.0 is equal because the numeric values match, yet not identical because
  // the types differ; -0.0 against 0.0 shares the type and differs only in its sign bit.
  const Case cases[] = {
      {Value::integer(1), Value::number(1.0), true, false},
      {Value::number(-0.0), Value::number(0.0), true, false},
      {Value::integer(0), Value::number(-0.0), true, false},
      {Value::number(kNaN), Value::number(kNaN), true, true},
      {Value::number(kNaN), Value::integer(0), false, false},
      {arr({Value::integer(1)}), arr({Value::number(1.0)}), true, false},
      {str("a"), Value::bytes("a"), false, false},
      {str("a"), ref("a"), false, false},
      {Value::null(), Value::boolean(false), false, false},
      {map({{"x", Value::integer(2)}}), map({{"x", Value::integer(2)}}), true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(identical(c.a, c.b), c.identical);
  }
}

TEST(ValueOrder, LegacyNumericIdsSortNumericallyFirst) {
  // Byte order would put "__id10__" first, since '1' is below '2'; as numbers, 2 comes before 10.
  EXPECT_LT(compare(ref("projects/p/databases/d/documents/c/__id2__"), ref("projects/p/databases/d/documents/c/__id10__")), 0);
  // 'A' (0x41) is below '_' (0x5F), so plain byte order would reverse this pair.
  EXPECT_LT(compare(ref("projects/p/databases/d/documents/c/__id99__"), ref("projects/p/databases/d/documents/c/A")), 0);
}

}  // namespace
}  // namespace kelvari::fs
