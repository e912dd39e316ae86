// The viewer's command line, read before any window opens or any camera is probed:
//   orvx               start the viewer
//   orvx --demo        start the bundled camera simulator on loopback and view it
//   orvx --help | --version
// Qt's own options (-platform NAME, -display NAME, -style NAME, ...) are accepted and left to
// QApplication. Pure: no QCoreApplication is needed. Any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace orvx {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    bool demo = false;
    // The -platform option's value, "" when not given.
    QString platform;
    // Help: the whole help text; Version: "orvx 1.0.0"; Error: the line naming the problem.
    QString text;
};

// arguments: the program's arguments, the program name first.
CommandLine ParseCommandLine(const QStringList& arguments);

// argv as a QStringList (local 8-bit encoding, which is UTF-8 here).
QStringList ArgumentList(int argc, char** argv);

}  // namespace orvx
