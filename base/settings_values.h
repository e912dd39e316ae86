// The values that config.cfg stores. Plain data; the program keeps them (Application guards
// its copy with a lock) and hands them out through a SettingsStore (settings_store.h).
#pragma once

#include <cstdint>
#include <string>

namespace orvx {

struct SettingsValues {
    int32_t language = 0;  // 0 Chinese, 1 English
    std::u16string videoFolder, pictureFolder, wifiName, wifiPassword;

    bool operator==(const SettingsValues&) const = default;
};

}  // namespace orvx
