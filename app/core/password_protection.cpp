#include "app/core/password_protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/folders.h"
#include "base/own_file.h"
#include "base/text.h"
#include "base/write_all.h"

namespace orvx {
namespace {

constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr size_t kMacBytes = crypto_secretbox_MACBYTES;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

bool ReadExactly(int fd, char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = read(fd, data + done, length - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

enum class KeyFile { Missing, Malformed, Unreadable, Refused, Read };

// A key file that is not a regular file of the user's is refused without being opened (a FIFO
// would block, a device is no key) and is never replaced: a key planted by someone else would
// let them open the password.
KeyFile ReadKeyFile(const std::string& path, std::string* key) {
    std::string problem;
    const int fd = OpenOwnRegularFile(path, O_RDONLY, 0, &problem);
    if (fd < 0) {
        return errno == ENOENT  ? KeyFile::Missing
               : errno == EPERM ? KeyFile::Refused
                                : KeyFile::Unreadable;
    }
    struct stat info {};
    KeyFile result = KeyFile::Malformed;
    if (fstat(fd, &info) == 0 && info.st_size == kKeyBytes) {
        std::string bytes(kKeyBytes, '\0');
        if (ReadExactly(fd, bytes.data(), bytes.size())) {
            key->swap(bytes);
            result = KeyFile::Read;
        }
        sodium_memzero(bytes.data(), bytes.size());
        // A key readable by others protects nothing; tighten a loosened mode.
        if ((info.st_mode & 077) != 0)
            fchmod(fd, 0600);
    }
    close(fd);
    return result;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

PasswordProtector::PasswordProtector(std::string keyPath) : keyPath_(std::move(keyPath)) {
    // Thread-safe and idempotent; needed before randombytes and the secretbox functions.
    if (sodium_init() < 0)
        keyPath_.clear();
}

std::string PasswordProtector::DefaultKeyPath() {
    return WideToAnsi(UserConfigFolder()) + "key";
}

bool PasswordProtector::ReadKey() {
    if (key_.size() == kKeyBytes)
        return true;
    if (keyPath_.empty())
        return false;
    return ReadKeyFile(keyPath_, &key_) == KeyFile::Read;
}

// The new key is written to a private temporary file and then linked to its name, which fails
// when another process got there first: both then use the one key that won. A malformed key
// file (wrong size) can open nothing, so it is replaced.
bool PasswordProtector::CreateKey() {
    if (keyPath_.empty() || !CreateFolderPath(FolderOf(keyPath_), 0700))
        return false;
    std::string templateName = keyPath_ + ".tmp-XXXXXX";
    std::vector<char> name(templateName.begin(), templateName.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        return false;
    std::string fresh(kKeyBytes, '\0');
    randombytes_buf(fresh.data(), fresh.size());
    const bool written = WriteAll(fd, fresh.data(), fresh.size()) && fsync(fd) == 0;
    close(fd);
    sodium_memzero(fresh.data(), fresh.size());
    bool ready = false;
    if (written) {
        if (link(name.data(), keyPath_.c_str()) == 0) {
            ready = ReadKey();
        } else if (errno == EEXIST) {
            const KeyFile existing = ReadKeyFile(keyPath_, &key_);
            if (existing == KeyFile::Read) {
                ready = true;
            } else if (existing == KeyFile::Malformed &&
                       std::rename(name.data(), keyPath_.c_str()) == 0) {
                ready = ReadKey();
            }
        }
    }
    unlink(name.data());
    return ready;
}

std::optional<std::string> PasswordProtector::Protect(std::string_view plain) {
    if (plain.empty())
        return std::string();
    if (!ReadKey() && !CreateKey())
        return std::nullopt;

    std::vector<unsigned char> sealed(kNonceBytes + kMacBytes + plain.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, kNonceBytes);
    crypto_secretbox_easy(sealed.data() + kNonceBytes,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key_.data()));

    std::string text(sodium_base64_ENCODED_LEN(sealed.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kBase64);
    text.resize(text.find('\0'));
    return std::string(kProtectedPrefix) + text;
}

std::string PasswordProtector::Reveal(std::string_view stored) {
    if (!IsProtectedForm(stored))
        return std::string(stored);
    const std::string_view text = stored.substr(kProtectedPrefix.size());
    // Text too short to hold a nonce and a tag holds no password; it would also hand libsodium
    // an empty buffer, whose data() may be null.
    if (text.size() < sodium_base64_ENCODED_LEN(kNonceBytes + kMacBytes, kBase64) - 1)
        return {};
    std::vector<unsigned char> sealed(text.size());
    size_t sealedLength = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr,
                          &sealedLength, nullptr, kBase64) != 0 ||
        sealedLength < kNonceBytes + kMacBytes || !ReadKey()) {
        return {};
    }
    std::string plain(sealedLength - kNonceBytes - kMacBytes, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   sealed.data() + kNonceBytes, sealedLength - kNonceBytes,
                                   sealed.data(),
                                   reinterpret_cast<const unsigned char*>(key_.data())) != 0) {
        return {};
    }
    return plain;
}

}  // namespace orvx
