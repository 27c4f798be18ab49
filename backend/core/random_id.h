#pragma once
// Unpredictable ids and secrets, all drawn from libsodium's CSPRNG: document ids, account uids,
// session ids, refresh tokens, reset codes, download tokens and transaction ids.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvari {

// `count` raw random bytes (keys, transaction ids).
std::string random_bytes(std::size_t count);

inline constexpr std::string_view kAlphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// `length` characters drawn uniformly from `alphabet`: by default [A-Za-z0-9], the shape of
// Firestore's automatic document ids (20) and of account uids (28).
std::string random_id(std::size_t length, std::string_view alphabet = kAlphanumeric);

// `byte_count` random bytes as URL-safe unpadded base64: secrets handed to a client (refresh
// tokens, reset codes, channel session ids).
std::string random_token(std::size_t byte_count);

// A version 4 UUID in its 36-character text form (download tokens, object file names).
std::string random_uuid();

}  // namespace kelvari
