#pragma once
// What an uploaded file may claim to be, and how it is served. Files come from members and are
// downloaded from the app's own origin, so a file must never run there as a page: an image
// type is accepted only when the bytes are that image (PNG, JPEG, WebP, GIF; no SVG, which is a
// document with scripts), types browsers run as documents or scripts are refused, and only a
// safe image is ever shown inline.
#include <optional>
#include <string>
#include <string_view>

namespace kelvari::storage {

// "image/png", "image/jpeg", "image/webp" or "image/gif" when the bytes start like one; "".
std::string image_type_of(std::string_view head);

// The media type of a Content-Type value: lower-cased, without parameters.
std::string media_type_of(std::string_view content_type);

bool is_safe_image_type(std::string_view media_type);

// Why `content_type` may not be stored over contents starting with `head` (a message for the
// member), or nullopt when it may.
std::optional<std::string> content_type_refusal(std::string_view content_type, std::string_view head);

// The bytes content-type checks look at.
inline constexpr std::size_t kSniffBytes = 16;

}  // namespace kelvari::storage
