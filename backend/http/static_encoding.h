#pragma once
// How a static file is sent over a real network: the precompressed copy (Brotli "x.br", gzip
// "x.gz", made when the client is built) the request's Accept-Encoding allows, and the
// validator (ETag) that lets a browser revalidate what it has instead of fetching it again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvari::http {

enum class ContentCoding { brotli, gzip };

// The precompressed codings the request accepts, best first: by q-value, Brotli before gzip
// when equal; "*" stands for both unless one is named; q=0 refuses.
std::vector<ContentCoding> accepted_codings(std::string_view accept_encoding);

std::string_view coding_token(ContentCoding coding);   // "br", "gzip"
std::string_view coding_suffix(ContentCoding coding);  // ".br", ".gz"

// A strong validator for one stored representation: its size and modification time, and
// the coding so that the compressed and plain copies never share one.
std::string file_etag(std::uintmax_t size, std::int64_t modified_ns, std::string_view coding = {});

// True when an If-None-Match header names etag (weak or strong form) or is "*".
bool etag_matches(std::string_view if_none_match, std::string_view etag);

}  // namespace kelvari::http
