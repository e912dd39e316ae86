// Protection of the WiFi password in config.cfg.
//
// The password is sealed with libsodium's crypto_secretbox under a random per-user key kept in
// the user's config folder ($XDG_CONFIG_HOME/orvx/key, mode 0600), created on first use. The
// stored form is kProtectedPrefix + base64(nonce | sealed bytes). A stored value without the
// prefix is a plain password (an older or hand-edited file) and is read as it is. A key file
// that is not a regular file owned by the user (a FIFO, a device, another user's file) is
// refused without blocking and never replaced: nothing is protected or opened with it.
//
// A PasswordProtector is used by one thread at a time; separate objects may share one key file
// (its creation is atomic, so two processes starting at once agree on one key).
// Nothing here ever prints or logs a password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvx {

inline constexpr std::string_view kProtectedPrefix = "orvx-protected:v1:";

class PasswordProtector {
public:
    explicit PasswordProtector(std::string keyPath);

    // UserConfigFolder() + "key".
    static std::string DefaultKeyPath();

    // The stored form of plain. An empty password stays empty. nullopt when no key can be read
    // or created (the caller then stores nothing rather than the clear text).
    std::optional<std::string> Protect(std::string_view plain);

    // The password from its stored form: a plain value as it is; a protected value opened with
    // the key; "" when a protected value cannot be opened (another user's key, a lost key, a
    // corrupt value).
    std::string Reveal(std::string_view stored);

    static bool IsProtectedForm(std::string_view stored) {
        return stored.starts_with(kProtectedPrefix);
    }

private:
    bool ReadKey();
    bool CreateKey();

    std::string keyPath_;
    std::string key_;  // crypto_secretbox_KEYBYTES bytes once read or created
};

}  // namespace orvx
