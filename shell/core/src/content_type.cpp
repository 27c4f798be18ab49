/*
 * Holds the signature and extension tables behind content_type_for and the functions that search
 * them. Bytes outrank the extension, so PNG data requested as "a.txt" is image/png; the extension
 * decides only for data without a known signature, such as style sheets and scripts. Both tables
 * are scanned from the top and the first match wins. The returned views point at string literals,
 * so they stay valid for the life of the program.
 */
#include "kelvari/shell/content_type.h"

#include <array>
#include <cstring>

namespace kelvari::shell {
namespace {

// The size test comes first so that memcmp never reads past the data; short or empty input simply
// does not match.
bool starts_with(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() &&
         std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

// Finding "ftyp" at offset 4 proves only 8 bytes, and the brand ends at 12, hence the second size
// test. An unlisted brand such as "isom" counts as video/mp4.
std::optional<std::string_view> sniff_iso_media(std::span<const std::uint8_t> bytes) {
  // ISO base media: box size, "ftyp", then the major brand.
  if (!starts_with(bytes, 4, "ftyp") || bytes.size() < 12) return std::nullopt;
  const std::string_view brand(reinterpret_cast<const char*>(bytes.data() + 8), 4);
  if (brand == "avif" || brand == "avis") return "image/avif";
  if (brand == "heic" || brand == "heix" || brand == "mif1") return "image/heic";
  if (brand == "M4A " || brand == "M4B ") return "audio/mp4";
  if (brand == "qt  ") return "video/quicktime";
  return "video/mp4";
}

// For the bytes FF FB, 0xFB passes all three masks: sync bits 111, layer bits 01, version bits 11.
// The second byte of a JPEG, 0xD8, already fails the sync mask.
bool is_mp3_frame(std::span<const std::uint8_t> bytes) {
  // MPEG audio frame sync (11 set bits), layer III, not the reserved version.
  return bytes.size() >= 3 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 &&
         (bytes[1] & 0x06) == 0x02 && (bytes[1] & 0x18) != 0x08;
}

struct Signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;
// The sv suffix keeps embedded zero bytes; a conversion from const char* would stop at the first
// one, leaving the font/ttf magic empty and matching everything. The wasm magic is split in two
// because 'a' is a hex digit, and "\x00a" would be read as a single byte.
constexpr std::array kSignatures{
    Signature{0, "wOF2"sv, "font/woff2"sv},
    Signature{0, "wOFF"sv, "font/woff"sv},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"sv},
    Signature{0, "OTTO"sv, "font/otf"sv},
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"sv},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"sv},
    Signature{0, "ID3"sv, "audio/mpeg"sv},
    Signature{0, "OggS"sv, "audio/ogg"sv},
    Signature{0, "fLaC"sv, "audio/x-flac"sv},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"sv},
    Signature{0, "%PDF-"sv, "application/pdf"sv},
    Signature{0, "PK\x03\x04"sv, "application/zip"sv},
    Signature{0, "\x1F\x8B"sv, "application/gzip"sv},
    Signature{0, "\xFD\x37\x7A\x58\x5A\x00"sv, "application/x-xz"sv},
    Signature{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"sv},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"sv},
    Signature{0, "\x00" "asm"sv, "application/wasm"sv},
};

// Lowers only a, so b must already be lowercase; a table row written with capitals would miss.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array kExtensions{
    ExtensionType{"css", "text/css"},          ExtensionType{"less", "text/css"},
    ExtensionType{"sass", "text/css"},         ExtensionType{"styl", "text/css"},
    ExtensionType{"csv", "text/csv"},          ExtensionType{"html", "text/html"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"js", "text/javascript"},    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"json", "application/json"}, ExtensionType{"jsonld", "application/ld+json"},
    ExtensionType{"mp4", "video/mp4"},         ExtensionType{"bin", "application/octet-stream"},
    ExtensionType{"rtf", "application/rtf"},   ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"txt", "text/plain"},
};

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes) {
  for (const Signature& s : kSignatures)
    if (starts_with(bytes, s.offset, s.magic)) return s.type;
  // Bytes 4 to 7 hold the chunk size, so the format name sits at offset 8. RIFF data of another
  // format falls through to the later tests.
  if (starts_with(bytes, 0, "RIFF") && bytes.size() >= 12) {
    if (starts_with(bytes, 8, "WEBP")) return "image/webp";
    if (starts_with(bytes, 8, "WAVE")) return "audio/wav";
    if (starts_with(bytes, 8, "AVI ")) return "video/x-msvideo";
  }
  if (auto iso = sniff_iso_media(bytes)) return iso;
  if (is_mp3_frame(bytes)) return "audio/mpeg";
  return std::nullopt;
}

std::optional<std::string_view> content_type_by_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Looking only in the last segment keeps dotted directories out: "v1.2/readme" has no extension,
  // while "app.min.js" gives "js".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  for (const ExtensionType& e : kExtensions)
    if (iequals(extension, e.extension)) return e.type;
  return std::nullopt;
}

std::string_view content_type_for(std::string_view requested_path,
                                  std::span<const std::uint8_t> bytes) {
  // Checked before sniffing: an SVG is text and could start with anything.
  if (requested_path.size() >= 4 && iequals(requested_path.substr(requested_path.size() - 4), ".svg"))
    return "image/svg+xml";
  if (auto sniffed = sniff_content_type(bytes)) return *sniffed;
  if (auto by_extension = content_type_by_extension(requested_path)) return *by_extension;
  return "text/html";
}

}  // namespace kelvari::shell
