#pragma once
// Percent-encoding for the two places storage writes names into a header: the upload URL's
// query and the Content-Disposition file name. They differ only in which punctuation stays.

#include <string>
#include <string_view>

namespace kelvari::storage {

// Letters and digits stay, as do the bytes in `keep`; every other byte becomes %XX.
std::string percent_encode(std::string_view text, std::string_view keep);

}  // namespace kelvari::storage
