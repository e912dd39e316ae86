/*
 * Decides from the environment whether a window can be tried, and builds QApplication while
 * catching the fatal message Qt logs when its platform plugin fails. CurrentDisplayEnvironment
 * gathers the platform choice, DISPLAY, WAYLAND_DISPLAY and whether a Wayland plugin file exists;
 * MissingDisplayLine turns that into a line, or "", before Qt starts. OpenApplicationOrExit
 * installs StartMessageHandler around the QApplication constructor: messages are held in one
 * static StartMessages, a fatal one turns the held texts into StartFailureLine's line and ends the
 * process, and otherwise the held messages are passed on afterwards.
 */
#include "app/display_check.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace orvx {

namespace {

// An unset variable and an empty one both read as "".
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool HasWaylandPlugin() {
    QStringList folders;
    // The whole value is tried as one folder, before Qt's own plugin folder.
    const QString extra = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!extra.isEmpty()) {
        folders << extra;
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    for (const QString& folder : folders) {
        const QStringList plugins =
            QDir(folder).entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files);
        if (!plugins.isEmpty()) {
            return true;
        }
    }
    return false;
}

constexpr char kPrefix[] = "orvx: cannot open a window: ";
constexpr char kWaylandPackage[] =
    "Qt's Wayland platform plugin is not installed (install the qt6-wayland package)";

// Platforms that draw without a display server (tests, embedded screens, VNC).
bool NeedsNoSession(const std::string& name) {
    // Every name but xcb and those starting with "wayland" counts, such as "offscreen".
    return name != "xcb" && !name.starts_with("wayland");
}

std::string SessionSummary(const DisplayEnvironment& environment) {
    return "DISPLAY=" +
           (environment.display.empty() ? std::string("(not set)") : environment.display) +
           ", WAYLAND_DISPLAY=" +
           (environment.waylandDisplay.empty() ? std::string("(not set)")
                                               : environment.waylandDisplay);
}

// Qt's messages while QApplication is being built; replayed once it stands.
struct StartMessages {
    QtMessageHandler previous = nullptr;
    bool starting = false;
    struct Held {
        QtMsgType type;
        QString text;
    };
    QList<Held> held;
};

// One instance for the process, shared by the handler (a plain function pointer that carries no
// state) and OpenApplicationOrExit.
StartMessages& Start() {
    static StartMessages messages;
    return messages;
}

void StartMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    StartMessages& messages = Start();
    // Only the messages held before the fatal one are classified; the fatal text itself is not
    // added.
    if (type == QtFatalMsg && messages.starting) {
        // Qt is about to abort: the platform plugin could not start.
        std::vector<QString> texts;
        for (const StartMessages::Held& message : messages.held) {
            texts.push_back(message.text);
        }
        const std::string line = StartFailureLine(texts, CurrentDisplayEnvironment(QString()));
        std::fprintf(stderr, "%s\n", line.c_str());
        // _exit skips the flushing of stdio done at a normal exit, so the line is flushed by hand
        // first.
        std::fflush(stderr);
        _exit(1);  // no abort: nothing crashed, so no dump either
    }
    if (messages.starting) {
        messages.held.push_back({type, text});
        return;
    }
    if (messages.previous != nullptr) {
        messages.previous(type, context, text);
    }
}

}  // namespace

std::string StartFailureLine(const std::vector<QString>& qtMessages,
                             const DisplayEnvironment& environment) {
    // Example: Qt logged "could not connect to display :1", DISPLAY is ":1" and WAYLAND_DISPLAY is
    // unset: only x11Failed holds, the line names "the X display :1", and no package hint follows
    // because WAYLAND_DISPLAY is empty.
    bool waylandFailed = false;
    bool x11Failed = false;
    for (const QString& text : qtMessages) {
        // Qt's Wayland plugin: "Failed to create wl_display (...)"; its xcb plugin: "could not
        // connect to display :N".
        waylandFailed = waylandFailed || text.contains(QLatin1String("wl_display"));
        x11Failed = x11Failed || text.contains(QLatin1String("could not connect to display"));
    }
    const std::string wayland =
        environment.waylandDisplay.empty() ? std::string("wayland-0") : environment.waylandDisplay;
    std::string line = std::string(kPrefix);
    if (waylandFailed && x11Failed && !environment.display.empty()) {
        line += "the Wayland display " + wayland + " and the X display " + environment.display +
                " do not answer (no graphical session?)";
    } else if (waylandFailed) {
        line += "the Wayland display " + wayland + " does not answer (did the compositor end?)";
    } else if (x11Failed && !environment.display.empty()) {
        line += "the X display " + environment.display + " does not answer (no graphical session?)";
    } else if (x11Failed) {
        line += "no display answers (" + SessionSummary(environment) + ")";
    } else {
        line += "Qt's platform plugin could not start (" + SessionSummary(environment) + ")";
    }
    // The package hint is added for a Wayland session whose plugin is missing, whichever display
    // failed.
    if (!environment.waylandDisplay.empty() && !environment.waylandPluginInstalled) {
        line += std::string("; ") + kWaylandPackage;
    }
    return line;
}

DisplayEnvironment CurrentDisplayEnvironment(const QString& platformArgument) {
    DisplayEnvironment environment;
    environment.platform = platformArgument.isEmpty() ? Environment("QT_QPA_PLATFORM")
                                                      : platformArgument.toStdString();
    environment.display = Environment("DISPLAY");
    environment.waylandDisplay = Environment("WAYLAND_DISPLAY");
    environment.waylandPluginInstalled = HasWaylandPlugin();
    return environment;
}

std::string MissingDisplayLine(const DisplayEnvironment& environment) {
    const bool x11 = !environment.display.empty();
    const bool wayland = !environment.waylandDisplay.empty();
    const bool waylandUsable = wayland && environment.waylandPluginInstalled;
    if (!environment.platform.empty()) {
        // An explicit choice, possibly a list tried in order ("wayland;xcb").
        const QStringList names =
            QString::fromStdString(environment.platform).split(u';', Qt::SkipEmptyParts);
        // True only for a non-empty list, and stays true while every name tried starts with
        // "wayland"; a name that could work returns "" first.
        bool wantsWaylandOnly = !names.isEmpty();
        for (const QString& name : names) {
            // Only the part before the first ':' is the platform name.
            const std::string platform = name.section(u':', 0, 0).toStdString();
            // Example: "wayland;xcb" with DISPLAY set and no Wayland plugin: wayland fails this
            // test, xcb passes, so "" comes back.
            if (NeedsNoSession(platform) || (platform == "xcb" && x11) ||
                (platform.starts_with("wayland") && environment.waylandPluginInstalled)) {
                return {};
            }
            wantsWaylandOnly = wantsWaylandOnly && platform.starts_with("wayland");
        }
        if (wantsWaylandOnly) {
            return std::string(kPrefix) + kWaylandPackage;
        }
        // Reached when the named platforms need a session that is absent; with no session at all
        // the general line at the end is given.
        if (x11 || wayland) {
            return std::string(kPrefix) + "the platform " + environment.platform +
                   " needs an X display, and DISPLAY is not set";
        }
    } else if (x11 || waylandUsable) {
        return {};
    } else if (wayland) {
        return std::string(kPrefix) + "this Wayland session offers no X server (DISPLAY is not " +
               "set) and " + kWaylandPackage;
    }
    return std::string(kPrefix) +
           "no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); start ORVX "
           "from a desktop session (orvx-cli works without one)";
}

std::unique_ptr<QApplication> OpenApplicationOrExit(int& argc, char** argv) {
    StartMessages& messages = Start();
    messages.starting = true;
    // The handler has to be in place before the constructor, which is where Qt loads its platform
    // plugin.
    messages.previous = qInstallMessageHandler(StartMessageHandler);
    auto application = std::make_unique<QApplication>(argc, argv);
    messages.starting = false;
    // Held messages are replayed in their order with an empty context, through the handler that
    // was there before, or onto stderr when there was none.
    qInstallMessageHandler(messages.previous);
    const QMessageLogContext context;
    for (const StartMessages::Held& message : messages.held) {
        if (messages.previous != nullptr) {
            messages.previous(message.type, context, message.text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(message.text));
        }
    }
    messages.held.clear();
    return application;
}

}  // namespace orvx
