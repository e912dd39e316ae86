// Shared by the viewer's scenario tests: a private data folder and runtime folder for the
// whole test executable, event pumping, clicks by control name and ffprobe.
#pragma once

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvx {

class UiControl;
class WinDuiBase;

namespace test {

// The executable's private folders (created by InitViewerTestEnvironment, before QApplication):
// root/exe/ is the "executable's folder" (config.cfg, dumps, video/, picture/), root/run/ the
// runtime folder of the message socket.
std::filesystem::path TestRoot();
void InitViewerTestEnvironment(const char* programName);

// Serves the event loop until done() or the limit; returns done().
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));
void PumpFor(std::chrono::milliseconds duration);

// A loopback port nothing listens on right now.
int FreePort();

// The control of that name in the window; nullptr when missing.
UiControl* Control(WinDuiBase& window, const QString& name);
// A real mouse click in the middle of a visible control. false when it is missing or hidden.
bool Click(WinDuiBase& window, const QString& name);

// Frames ffprobe decodes in the first video stream of path; -1 when ffprobe rejects the file.
int FfprobeFrameCount(const std::string& path);

// Regular files in folder with that extension (".avi"), sorted.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder,
                                           const std::string& extension);

// Path of a program built in this build tree (ORVX_BINARY_DIR + relative).
std::string BuiltProgram(const std::string& relative);

}  // namespace test
}  // namespace orvx
