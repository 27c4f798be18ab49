#pragma once
// Content type of a served asset: ".svg" first, then the bytes' signature, then the
// requested path's last extension, else "text/html" (extension-less routes are pages).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kelvari::shell {

// The type named by a known binary signature at the start of bytes, if any.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

// The type of the path's last extension from the extension table, if listed.
std::optional<std::string_view> content_type_by_extension(std::string_view path);

// requested_path is the decoded path as requested, before any fallback.
std::string_view content_type_for(std::string_view requested_path,
                                  std::span<const std::uint8_t> bytes);

}  // namespace kelvari::shell
