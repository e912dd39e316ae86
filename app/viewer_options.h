// What tests (and only tests) may change about the viewer; the defaults are the program's.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/connection_watcher.h"
#include "wifi/stream_watch.h"

namespace orvx {

struct ViewerOptions {
    // The sleep between two connection-watcher cycles.
    std::chrono::milliseconds watcherPeriod = kWatcherPeriod;
    // How long the WiFi picture stream may bring no picture before it is restarted.
    std::chrono::milliseconds streamStallLimit = kDefaultStreamStallLimit;
    // The WiFi camera's address; empty: the WiFi client's default (ORVX_CAMERA_URL, else the
    // camera's fixed address).
    std::string cameraUrl;
    // The settings page's folder chooser; empty: the system's folder dialog.
    std::function<std::optional<QString>(const QString& title)> browseFolder;
    // Listen for messages from other processes (orvx-cli send) at this socket path; empty:
    // the per-user path of the main window's class. Tests use a private path.
    std::string messageSocketPath;
    bool listenForOtherProcesses = true;
};

}  // namespace orvx
