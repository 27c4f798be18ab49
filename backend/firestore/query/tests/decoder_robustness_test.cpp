// Mutated wire input must come back as an error value: no exception, no crash.
#include <gtest/gtest.h>

#include <random>

#include "core/document_json.h"
#include "core/value_json.h"
#include "firestore/query/query.h"
#include "store/value_codec.h"

namespace kelvari::fs {
namespace {

using nlohmann::json;
// Matches the project and database in the seeds' names, so that an unmutated name belongs to this
// database.
const DatabaseId kDb{"p", "(default)"};

// The seeds cover a value, a write, a structured query and an aggregation query. Starting from
// well-formed input lets many mutations stay parseable and reach code deep in the decoders.
const char* const kSeeds[] = {
    R"({"mapValue":{"fields":{"a":{"arrayValue":{"values":[{"integerValue":"1"},{"doubleValue":"NaN"},{"timestampValue":"2023-11-14T22:13:20.123Z"}]}},"b":{"geoPointValue":{"latitude":1,"longitude":2}},"c":{"bytesValue":"AQL/"}}}})",
    R"({"update":{"name":"projects/p/databases/(default)/documents/a/b","fields":{"n":{"integerValue":"6"}}},"updateMask":{"fieldPaths":["n","m.`a.b`"]},"updateTransforms":[{"fieldPath":"t","increment":{"integerValue":"2"}},{"fieldPath":"u","appendMissingElements":{"values":[{"nullValue":null}]}}],"currentDocument":{"updateTime":"2026-12-20T21:32:29.760000000Z"}})",
    R"({"from":[{"collectionId":"rooms","allDescendants":true}],"where":{"compositeFilter":{"op":"AND","filters":[{"fieldFilter":{"field":{"fieldPath":"n"},"op":"IN","value":{"arrayValue":{"values":[{"integerValue":"1"}]}}}},{"unaryFilter":{"field":{"fieldPath":"x"},"op":"IS_NAN"}},{"fieldFilter":{"field":{"fieldPath":"__name__"},"op":"GREATER_THAN","value":{"referenceValue":"projects/p/databases/(default)/documents/rooms/r1"}}}]}},"orderBy":[{"field":{"fieldPath":"n"},"direction":"DESCENDING"}],"startAt":{"values":[{"integerValue":"3"}],"before":true},"endAt":{"values":[{"integerValue":"1"}]},"limit":10,"offset":1,"select":{"fields":[{"fieldPath":"n"}]}})",
    R"({"structuredQuery":{"from":[{"collectionId":"c"}]},"aggregations":[{"alias":"aggregate_0","count":{"upTo":"5"}},{"alias":"aggregate_1","sum":{"field":{"fieldPath":"n"}}}]})",
};

// Applies one to four random edits: erase a short run, insert a JSON fragment, overwrite a
// character, or splice two parts of the string.
std::string mutate(std::string s, std::mt19937& rng) {
  static const std::string kPieces[] = {"{", "}", "[", "]", "\"", ":", ",", "null", "true", "-1", "1e999", "\"\\u0000\"",
                                        "{\"mapValue\":", "{\"arrayValue\":{\"values\":[", "\"fieldPath\"", "\"`\"", "\"..\""};
  const int edits = 1 + static_cast<int>(rng() % 4);
  // An erase can empty the string, and the modulo by s.size() below would then divide by zero.
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const size_t at = rng() % s.size();
    switch (rng() % 4) {
      case 0: s.erase(at, 1 + rng() % 8); break;
      case 1: s.insert(at, kPieces[rng() % std::size(kPieces)]); break;
      // Staying below 128 keeps the text ASCII, so no input is lost to invalid UTF-8.
      case 2: s[at] = static_cast<char>(rng() % 128); break;
      // The two cut points are independent, so a span is either repeated or dropped. For "abcdef"
      // with cuts 4 and 2 the result is "abcdcdef".
      default: s = s.substr(0, at) + s.substr(rng() % s.size()); break;
    }
  }
  return s;
}

TEST(DecoderRobustness, MutatedJsonNeverThrows) {
  // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  int parsed = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string text = mutate(kSeeds[i % std::size(kSeeds)], rng);
    // With exceptions off, a syntax error gives a discarded value. Such inputs are skipped because
    // the decoders take parsed JSON.
    const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) continue;
    ++parsed;
    // Each decoder sees each parsed value whatever seed it came from, so they also meet
    // well-formed JSON of an entirely wrong shape.
    const auto decode_all = [&] {
      (void)value_from_json(j);
      (void)fields_from_json(j);
      (void)write_from_json(j, kDb);
      (void)writes_from_json(j, kDb);
      (void)document_from_json(j, kDb);
      auto q = query_from_json(j, ResourcePath(), kDb);
      if (q) {
        (void)normalized_order(*q);
        // A query that survives mutation is also evaluated. The path and field n fit the
        // structured query seed, so matching can get past the scope check.
        Document d{ResourcePath::parse("rooms/r1").value(), {{"n", Value::integer(1)}}, {}, {}};
        (void)matches(*q, d);
      }
      (void)aggregation_query_from_json(j, ResourcePath(), kDb);
    };
    EXPECT_NO_THROW(decode_all()) << text;
  }
  EXPECT_GT(parsed, 1000);  // the mutations must still reach the decoders
}

TEST(DecoderRobustness, RandomBlobsDecodeOrFailCleanly) {
  std::mt19937 rng(99);
  // A nested array, map, string and double give the byte changes several kinds of encoded data to
  // hit.
  const std::string good = encode_fields({{"a", Value::array({Value::map({{"b", Value::string("x")}}), Value::number(1.5)})}});
  for (int i = 0; i < 20000; ++i) {
    std::string blob = good;
    // Overwrites up to three bytes with arbitrary values; the length stays the same.
    for (int e = 0; e < 3; ++e) blob[rng() % blob.size()] = static_cast<char>(rng());
    // A corrupted blob may still decode. If it does, the result must survive another encode and
    // decode; otherwise an empty result is enough.
    if (auto m = decode_fields(blob)) EXPECT_EQ(decode_fields(encode_fields(*m)).has_value(), true);
  }
}

}  // namespace
}  // namespace kelvari::fs
