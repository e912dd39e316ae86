// SettingsStore: the settings values as the pages and windows read and change them. The
// program keeps the values and their file (the viewer: Application, which writes config.cfg)
// and hands its store to the pages that use it; the store outlives them.
#pragma once

#include "base/settings_values.h"

namespace orvx {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // A copy of the values. Any thread.
    virtual SettingsValues Settings() const = 0;
    // Replaces the values in memory; the file changes at the next SaveSettings(). UI thread.
    virtual void SetSettings(const SettingsValues& values) = 0;
    // Writes the values to the settings file; false when they stay in memory only. UI thread.
    virtual bool SaveSettings() = 0;
};

}  // namespace orvx
