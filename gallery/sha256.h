// SHA-256 of files and byte ranges, as lower-case hexadecimal (64 characters). Any thread; no
// shared state (libsodium's init runs once, thread-safely).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvx::gallery {

// The digest of bytes.
std::string Sha256Hex(std::string_view bytes);

// The digest of a file's whole contents, read in blocks. Empty on failure, with error set to
// "cannot read <path>: <strerror>".
std::string Sha256OfFile(const std::string& path, std::string* error);

}  // namespace orvx::gallery
