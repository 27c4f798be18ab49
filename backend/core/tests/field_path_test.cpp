#include <gtest/gtest.h>

#include "core/field_path.h"

namespace kelvari::fs {
namespace {

TEST(FieldPath, ParsesServerFormat) {
  struct Case {
    const char* text;
    std::vector<std::string> segments;  // empty: invalid
    const char* canonical;              // nullptr: same as text
  };
  const Case cases[] = {
      {"a", {"a"}, nullptr},
      {"a.b.c", {"a", "b", "c"}, nullptr},
      {"m.`a.b`", {"m", "a.b"}, nullptr},
      {"`x.y`.z", {"x.y", "z"}, nullptr},
      {"m.`c d`", {"m", "c d"}, nullptr},
      {"`a\\`b`", {"a`b"}, nullptr},
      {"`a\\\\b`", {"a\\b"}, nullptr},
      {"`😀`.n", {"😀", "n"}, nullptr},
      {"😀", {"😀"}, "`😀`"},
      {"`simple`", {"simple"}, "simple"},
      {"_under9", {"_under9"}, nullptr},
      {"`9lives`", {"9lives"}, nullptr},
      {"__name__", {"__name__"}, nullptr},
      {"", {}, nullptr},
      {"a..b", {}, nullptr},
      {"a.", {}, nullptr},
      {".a", {}, nullptr},
      {"`unclosed", {}, nullptr},
      {"``", {}, nullptr},
      {"`a`b", {}, nullptr},
      {"a`b`", {}, nullptr},
      {"`a\\", {}, nullptr},
  };
  for (const auto& c : cases) {
    auto p = FieldPath::parse(c.text);
    if (c.segments.empty()) {
      EXPECT_FALSE(p.ok()) << c.text;
      if (!p) EXPECT_EQ(p.error().code(), StatusCode::invalid_argument);
      continue;
    }
    ASSERT_TRUE(p.ok()) << c.text << ": " << p.error().message();
    EXPECT_EQ(p->segments(), c.segments) << c.text;
    EXPECT_EQ(p->canonical(), c.canonical ? c.canonical : c.text);
    EXPECT_EQ(FieldPath::parse(p->canonical())->segments(), c.segments);
  }
}

TEST(FieldPath, GetSetDeleteInNestedMaps) {
  Map m;
  const auto path = [](const char* t) { return FieldPath::parse(t).value(); };
  set_field(m, path("a.`b.c`.d"), Value::integer(1));
  set_field(m, path("x"), Value::string("scalar"));
  set_field(m, path("x.y"), Value::integer(2));  // replaces the scalar with a map
  ASSERT_NE(get_field(m, path("a.`b.c`.d")), nullptr);
  EXPECT_EQ(get_field(m, path("a.`b.c`.d"))->as_integer(), 1);
  EXPECT_EQ(get_field(m, path("a.b")), nullptr);
  EXPECT_EQ(get_field(m, path("x.y"))->as_integer(), 2);
  EXPECT_EQ(get_field(m, path("x.y.z")), nullptr);  // crosses a non-map
  EXPECT_TRUE(delete_field(m, path("a.`b.c`.d")));
  EXPECT_FALSE(delete_field(m, path("a.`b.c`.d")));
  EXPECT_TRUE(get_field(m, path("a.`b.c`"))->as_map().empty());  // parents stay
  EXPECT_FALSE(delete_field(m, path("nope.deeper")));
}

}  // namespace
}  // namespace kelvari::fs
