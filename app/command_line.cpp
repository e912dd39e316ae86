/*
 * Turns the program's arguments into a CommandLine through QCommandLineParser: ArgumentList
 * converts argv, and ParseCommandLine registers the viewer's three options plus Qt's own hidden
 * ones, parses, then settles the action in a fixed order: help, version, parse error, stray
 * positional argument, and last a normal run carrying the demo flag and the platform value.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace orvx {

namespace {

// QApplication's own options. They are parsed here only so that they are not taken for
// mistakes; QApplication reads them again. Hidden from the help.
void AddQtOptions(QCommandLineParser& parser) {
    // These take a value, so "-platform offscreen" consumes the next word; unregistered, the
    // parser would reject them as unknown options.
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "display",
                             "style", "stylesheet", "qwindowgeometry", "qwindowicon",
                             "qwindowtitle", "geometry", "title", "name", "session"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // These take no value, so a word after one of them stays positional and is reported as
    // unexpected.
    for (const char* name : {"reverse", "widgetcount", "sync", "nograb", "dograb"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

const char kDescription[] =
    "ORVX: the viewer for handheld inspection cameras (endoscopes, borescopes) on USB and "
    "WiFi.\n"
    "Shows the live picture, takes pictures, records AVI videos.\n"
    "\n"
    "Environment:\n"
    "  ORVX_CAMERA_URL=http://ADDRESS:PORT  a WiFi camera at another address\n"
    "  ORVX_FAKE_CAMERAS=N                  N fake USB cameras, for trying it out";

}  // namespace

// argv[0] is kept because QCommandLineParser::parse treats the first entry as the program name.
QStringList ArgumentList(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's options are single-dash words ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("No camera needed: start the bundled camera simulator (orvx-camsim) "
                       "on a free loopback port and view it."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(demo);
    AddQtOptions(parser);

    CommandLine line;
    const bool parsed = parser.parse(arguments);
    // Help and version win over mistakes elsewhere on the line, as with most tools.
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        // Any "<executable_name>" placeholder in the generated text is replaced, so the usage line
        // names orvx.
        line.text =
            parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("orvx"));
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        line.text = QStringLiteral("orvx ") + QStringLiteral(ORVX_VERSION);
        return line;
    }
    // Reached only without help or version; errorText names the problem, e.g. an unknown option or
    // a value-taking option given last without its value.
    if (!parsed) {
        line.action = CommandLine::Action::Error;
        line.text =
            QStringLiteral("orvx: ") + parser.errorText() + QStringLiteral(" (try orvx --help)");
        return line;
    }
    // The viewer takes no positional arguments; only the first stray one is named, so "orvx a b"
    // reports a.
    if (!parser.positionalArguments().isEmpty()) {
        line.action = CommandLine::Action::Error;
        line.text = QStringLiteral("orvx: unexpected argument ") +
                    parser.positionalArguments().constFirst() +
                    QStringLiteral(" (try orvx --help)");
        return line;
    }
    line.demo = parser.isSet(demo);
    // An unset option's value is an empty string, the "not given" of the header; the other Qt
    // options are parsed but not kept.
    line.platform = parser.value(QStringLiteral("platform"));
    return line;
}

}  // namespace orvx
