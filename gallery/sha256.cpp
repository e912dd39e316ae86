/*
 * Computes SHA-256 digests with libsodium, either of a byte range in memory or of a whole file
 * read in 64 KiB blocks, and turns the 32-byte digest into lower-case hex. Both entry points run
 * the one-time library init first; the file version reports failure as an empty string, with a
 * message when the caller asks for one.
 */
#include "gallery/sha256.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace orvx::gallery {

namespace {

// Each byte becomes two digits, high nibble first: 0xa5 gives "a5", so a digest always yields 64
// characters.
std::string Hex(const unsigned char (&digest)[crypto_hash_sha256_BYTES]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * crypto_hash_sha256_BYTES);
    for (const unsigned char byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0f]);
    }
    return text;
}

void InitOnce() {
    // A function-local static is initialised exactly once even under concurrent first calls, so
    // sodium_init runs a single time.
    static const bool ready = sodium_init() >= 0;
    (void)ready;  // the hash functions work even without init; init only picks faster code
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    InitOnce();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return Hex(digest);
}

std::string Sha256OfFile(const std::string& path, std::string* error) {
    InitOnce();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr)
            *error = "cannot read " + path + ": " + std::strerror(errno);
        return {};
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::array<unsigned char, 1 << 16> block;
    for (;;) {
        const ssize_t got = read(fd, block.data(), block.size());
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // errno is saved before close, which may overwrite it.
            const int cause = errno;
            close(fd);
            if (error != nullptr)
                *error = "cannot read " + path + ": " + std::strerror(cause);
            return {};
        }
        if (got == 0)
            break;
        crypto_hash_sha256_update(&state, block.data(), static_cast<size_t>(got));
    }
    close(fd);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return Hex(digest);
}

}  // namespace orvx::gallery
