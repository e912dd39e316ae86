// Application: the one process-wide object. It holds the settings values that config.cfg
// stores, the state of the USB recording, the lock that lets one WiFi set-resolution request
// run at a time, and non-owning pointers to the two top-level windows, which the viewer fills.
//
// Created on first use by Instance() (from any thread, thread-safe) and never destroyed.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "base/folders.h"
#include "base/settings_store.h"
#include "media/recording.h"

namespace orvx {

class WinMainDlg;
class WinInitLoad;

class Application final : public SettingsStore {
public:
    static Application& Instance();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // A copy of the settings values. Any thread.
    SettingsValues Settings() const override;
    // The folders files are written to: the stored folder, or the built-in one when the stored
    // value is empty (a settings file may hold ""), so nothing is written to "/". Any thread.
    std::u16string VideoFolderForFiles() const;
    std::u16string PictureFolderForFiles() const;
    // Replaces the settings values in memory; the file changes at the next SaveSettings().
    // UI thread (other threads only read).
    void SetSettings(const SettingsValues& values) override;

    // Reads DataFolder() + "config.cfg" into the settings values and writes them back, so
    // every start leaves a complete file (LoadSettingsAtStart in settings_file.h). A missing or
    // unparsable file keeps the built-in values; an unparsable one is kept aside first. A file
    // that cannot be read, cannot be kept aside or is refused is never written in this run.
    // What happened to the file is told on standard error. UI thread.
    void LoadSettings();
    // Writes the settings values to DataFolder() + "config.cfg" through a temporary file and a
    // rename, so a failed save leaves the previous file whole. A read-only file is left as it
    // is. Failures are silent (the values stay in memory); the result tells tests and callers
    // that care. UI thread.
    bool SaveSettings() override;

    // The built-in values: language from the system locale (see DefaultLanguage), the default
    // video and picture folders, empty WiFi name and password.
    static SettingsValues BuiltInSettings();

    // Non-owning; the viewer sets them on the UI thread before any worker thread starts, and
    // they are never changed afterwards.
    WinMainDlg* mainWindow = nullptr;
    WinInitLoad* loadingWindow = nullptr;

    // A USB recording is running: the USB frame callback writes frames to usbRecordWriter
    // while this is true. Stop paths clear it first, then stop the writer. usbRecordWriter is
    // thread-safe by itself (a frame write never overlaps Stop).
    std::atomic<bool> usbRecording{false};
    Recording usbRecordWriter;

    // Ends the USB recording in the one safe order: clear usbRecording (the capture thread
    // stops handing frames over), then finalise usbRecordWriter. Any thread; harmless when
    // nothing records.
    void StopUsbRecording() {
        usbRecording.store(false);
        usbRecordWriter.Stop();
    }
    // Video devices exist but none may be opened (permissions): the home page's placeholder
    // then says how to get access. Set once at start, before the windows exist.
    std::atomic<bool> videoDevicesUnreadable{false};

    // Held by a WiFi set-resolution request for its whole run: one request at a time.
    std::mutex resolutionLock;

private:
    Application();

    mutable std::mutex settingsLock_;
    SettingsValues settings_;  // guarded by settingsLock_
    int instanceFile_ = -1;    // held open for the life of the process, never tested
    std::atomic<bool> settingsFileWritable_{true};  // false when LoadSettings must keep the file
};

// The instance file in folder ($XDG_RUNTIME_DIR, else /tmp): "<folder>/OVLumivex-<uid>", the
// per-user counterpart of the named event the program holds while it runs. Nothing ever tests
// it: a second start runs as a second instance.
std::string InstanceFilePath(const std::string& folder);

// Opens (creating) the instance file in folder. In a shared folder another user may have put
// something under the name (a FIFO, whose open would block; a device; a file of their own):
// that is refused at once, -1 with the reason in *problem, and the program runs without it.
int OpenInstanceFile(const std::string& folder, std::string* problem);

// 0 (Chinese) when the user's locale (LC_ALL, else LC_MESSAGES, else LANG) is a Chinese one,
// 1 (English) otherwise.
int32_t DefaultLanguage();

}  // namespace orvx
