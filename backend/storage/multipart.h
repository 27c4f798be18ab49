#pragma once
// The multipart/related upload body: a JSON metadata part, then the object's bytes.
#include <optional>
#include <string>
#include <string_view>

namespace kelvari::storage {

struct MultipartUpload {
  std::string metadata_json;
  std::string content_type;  // of the data part ("" when the part has none)
  std::string_view data;     // points into the request body
};

// The boundary parameter of a Content-Type header ("" when absent).
std::string boundary_of(std::string_view content_type);
// nullopt when the body does not have the two parts.
std::optional<MultipartUpload> parse_multipart(std::string_view body, std::string_view boundary);

}  // namespace kelvari::storage
