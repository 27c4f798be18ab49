#include "kelvari/shell/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvari::shell {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

struct TypeCase {
  std::string path;
  std::string content;
  std::string expected;
};

TEST(ContentType, SvgThenSignatureThenExtensionThenHtml) {
  using namespace std::string_literals;
  const TypeCase cases[] = {
      // ".svg" wins over any signature.
      {"/icons/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"/odd.svg", "\x89PNG\r\n\x1a\n....", "image/svg+xml"},
      // Signatures, whatever the extension says.
      {"/assets/font-abc.woff2", "wOF2\x00\x01\x00\x00"s, "font/woff2"},
      {"/f.bin", "wOFF\x00\x01\x00\x00"s, "font/woff"},
      {"/f.ttf", "\x00\x01\x00\x00\x00\x10"s, "font/ttf"},
      {"/f.otf", "OTTO\x00\x0b"s, "font/otf"},
      {"/icons/icon-192x192.png", "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR"s, "image/png"},
      {"/a.jpg", "\xFF\xD8\xFF\xE0\x00\x10JFIF"s, "image/jpeg"},
      {"/a.gif", "GIF89a\x01\x00"s, "image/gif"},
      {"/assets/login-bg.webp", "RIFF\x24\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"/favicon.ico", "\x00\x00\x01\x00\x01\x00\x10\x10"s, "image/vnd.microsoft.icon"},
      {"/sounds/celebration.mp3", "ID3\x04\x00\x00"s, "audio/mpeg"},
      {"/s.mp3", "\xFF\xFB\x90\x64"s, "audio/mpeg"},
      {"/s.ogg", "OggS\x00\x02"s, "audio/ogg"},
      {"/s.wav", "RIFF\x24\x00\x00\x00WAVEfmt "s, "audio/wav"},
      {"/v.mp4", "\x00\x00\x00\x20\x66typisom\x00\x00"s, "video/mp4"},
      {"/d.pdf", "%PDF-1.7", "application/pdf"},
      {"/z.zip", "PK\x03\x04\x14\x00"s, "application/zip"},
      {"/g.gz", "\x1F\x8B\x08\x00"s, "application/gzip"},
      // Extension table when no signature matches.
      {"/assets/index-abc.css", "body{}", "text/css"},
      {"/a.less", "a{}", "text/css"},
      {"/a.sass", "a", "text/css"},
      {"/a.styl", "a", "text/css"},
      {"/a.csv", "a,b", "text/csv"},
      {"/login.html", "<!doctype html>", "text/html"},
      {"/text.ico", "not an icon", "image/vnd.microsoft.icon"},
      {"/assets/index-abc.js", "export{}", "text/javascript"},
      {"/m.mjs", "export{}", "text/javascript"},
      {"/manifest.json", "{}", "application/json"},
      {"/ld.jsonld", "{}", "application/ld+json"},
      {"/text.mp4", "plain", "video/mp4"},
      {"/data.bin", "plain", "application/octet-stream"},
      {"/doc.rtf", "{\\rtf1}", "application/rtf"},
      {"/dashboard.txt", "0:{}", "text/plain"},
      {"/UPPER.CSS", "a{}", "text/css"},
      {"/archive.tar.json", "{}", "application/json"},  // last extension only
      // Everything else is a page: extension-less routes, unknown extensions, dotted folders.
      {"/dashboard", "<!doctype html>", "text/html"},
      {"/assets/index.js.map", "{}", "text/html"},
      {"/v1.2/route", "x", "text/html"},
      {"/", "", "text/html"},
      {"/empty.png", "", "text/html"},  // no bytes, no signature; "png" is not in the table
  };
  for (const TypeCase& c : cases)
    EXPECT_EQ(content_type_for(c.path, bytes(c.content)), c.expected) << c.path;
}

TEST(ContentType, ShortOrTextContentHasNoSignature) {
  for (std::string_view s : {"", "w", "wOF", "RIFF", "RIFF\x24\x00\x00\x00WEB", "<!doctype html>", "0:{\"a\":1}"})
    EXPECT_FALSE(sniff_content_type(bytes(s)).has_value()) << s;
}

}  // namespace
}  // namespace kelvari::shell
