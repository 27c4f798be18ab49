/*
 * Decides whether an upload may carry the content type it claims. The claim is first normalised,
 * then image types are compared with the signature in the leading bytes, and other types are
 * matched against those a browser would open or run. A refusal is a French message for the member;
 * nullopt means accepted.
 */
#include "storage/content_type_check.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kelvari::storage {

std::string image_type_of(std::string_view head) {
  if (head.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (head.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return "image/gif";
  // Bytes 4 to 7 of a RIFF file hold its length, so they are skipped and the format name is read
  // at offset 8.
  if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
  return {};
}

std::string media_type_of(std::string_view content_type) {
  std::string type(content_type.substr(0, content_type.find(';')));
  type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type;
}

bool is_safe_image_type(std::string_view media_type) {
  return media_type == "image/png" || media_type == "image/jpeg" || media_type == "image/webp" ||
         media_type == "image/gif";
}

namespace {

// Types a browser opens as a document or runs as a script.
bool is_active_type(std::string_view type) {
  static constexpr std::array<std::string_view, 8> kDocuments = {
      "text/html", "application/xhtml+xml", "text/xml", "application/xml", "text/xsl", "application/xslt+xml",
      "multipart/x-mixed-replace", "application/x-shockwave-flash"};
  if (std::find(kDocuments.begin(), kDocuments.end(), type) != kDocuments.end()) return true;
  // The suffix test covers XML formats missing from the list, such as application/atom+xml.
  return type.ends_with("+xml") || type.find("javascript") != std::string_view::npos ||
         type.find("ecmascript") != std::string_view::npos;
}

}  // namespace

std::optional<std::string> content_type_refusal(std::string_view content_type, std::string_view head) {
  std::string type = media_type_of(content_type);
  if (type.starts_with("image/")) {
    if (!is_safe_image_type(type)) return "Type d'image refusé : PNG, JPEG, WebP ou GIF seulement.";
    // Bytes with no known signature give "", which never equals an image type, so they are refused
    // too. A PNG declared as image/jpeg also ends here.
    if (image_type_of(head) != type) return "Le contenu du fichier n'est pas une image " + type.substr(6) + ".";
    return std::nullopt;
  }
  if (is_active_type(type)) return "Type de fichier refusé : " + type + ".";
  return std::nullopt;
}

}  // namespace kelvari::storage
