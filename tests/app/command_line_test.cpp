// The viewer's command line and the decision whether a window can be opened at all, both made
// before QApplication exists.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"
#include "app/display_check.h"

namespace orvx {
namespace {

using Action = CommandLine::Action;

// Each row is parsed with "orvx" put in front as the program name, so the arguments hold only what
// follows it. The rows show that help wins over an unknown option given before it. Qt's -platform
// value is kept in the platform field, while -style is accepted and not kept. A bare argument is
// an error, just as an unknown option is.
TEST(CommandLine, AnswersHelpAndVersionAndReadsDemoAndQtsOwnOptions) {
    struct Row {
        const char* name;
        QStringList arguments;
        Action action;
        bool demo;
        QString platform;
    };
    const Row rows[] = {
        {"nothing", {}, Action::Run, false, {}},
        {"demo", {"--demo"}, Action::Run, true, {}},
        {"help", {"--help"}, Action::Help, false, {}},
        {"short help", {"-h"}, Action::Help, false, {}},
        {"help wins over a mistake", {"--bogus", "--help"}, Action::Help, false, {}},
        {"version", {"--version"}, Action::Version, false, {}},
        {"short version", {"-v"}, Action::Version, false, {}},
        {"Qt's platform option",
         {"-platform", "offscreen", "--demo"},
         Action::Run,
         true,
         "offscreen"},
        {"Qt's style option", {"-style", "fusion"}, Action::Run, false, {}},
        {"unknown option", {"--bogus"}, Action::Error, false, {}},
        {"stray argument", {"camera"}, Action::Error, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The parser gets the program name first, as a real argv has it; without it the first
        // argument would be read as the program.
        const CommandLine line = ParseCommandLine(QStringList{"orvx"} + row.arguments);
        // Printing line.text makes a failing row show the message the parser wrote for it.
        EXPECT_EQ(line.action, row.action) << line.text.toStdString();
        EXPECT_EQ(line.demo, row.demo);
        EXPECT_EQ(line.platform, row.platform);
    }
}

// Help begins with a usage line that names the program and mentions --demo and the camera URL
// variable, but not Qt's own options. Version text is the program name and the build's version.
// Each error quotes the option or argument at fault and points to --help.
TEST(CommandLine, HelpNamesTheProgramAndItsOptionsAndErrorsNameTheMistake) {
    const QString help = ParseCommandLine({"orvx", "--help"}).text;
    EXPECT_TRUE(help.startsWith("Usage: orvx")) << help.toStdString();
    EXPECT_TRUE(help.contains("--demo"));
    EXPECT_TRUE(help.contains("ORVX_CAMERA_URL"));
    EXPECT_FALSE(help.contains("-platform")) << "Qt's options stay out of the help";
    // ORVX_VERSION is joined to "orvx " by string literal concatenation, so the build must define
    // it as a string literal.
    EXPECT_EQ(ParseCommandLine({"orvx", "--version"}).text, "orvx " ORVX_VERSION);
    EXPECT_EQ(ParseCommandLine({"orvx", "--bogus"}).text,
              "orvx: Unknown option 'bogus'. (try orvx --help)");
    EXPECT_EQ(ParseCommandLine({"orvx", "camera"}).text,
              "orvx: unexpected argument camera (try orvx --help)");
}

// As the rows use it, an environment holds the requested platform (empty, one name, or a semicolon
// list), DISPLAY, WAYLAND_DISPLAY, and whether the Wayland plugin is there. An empty expected
// value means a window may be tried. A list such as "wayland;xcb" passes if any entry can work:
// here xcb with ":0", though Wayland lacks its plugin.
TEST(DisplayCheck, NamesWhatIsMissingOrLetsTheWindowBeTried) {
    struct Row {
        const char* name;
        DisplayEnvironment environment;
        const char* expected;  // "" or a part of the line
    };
    const Row rows[] = {
        {"X11", {"", ":0", "", false}, ""},
        {"Wayland with the plugin", {"", "", "wayland-0", true}, ""},
        {"Wayland with XWayland", {"", ":0", "wayland-0", false}, ""},
        {"nothing",
         {"", "", "", true},
         "no graphical session (neither DISPLAY nor WAYLAND_DISPLAY"},
        {"Wayland without plugin or X", {"", "", "wayland-0", false}, "qt6-wayland"},
        {"offscreen needs no session", {"offscreen", "", "", false}, ""},
        {"explicit xcb without DISPLAY", {"xcb", "", "wayland-0", true}, "DISPLAY is not set"},
        {"explicit wayland without plugin", {"wayland", ":0", "wayland-0", false}, "qt6-wayland"},
        {"a list falls back to xcb", {"wayland;xcb", ":0", "wayland-0", false}, ""},
        {"a list with nothing usable", {"wayland;xcb", "", "", false}, "no graphical session"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string line = MissingDisplayLine(row.environment);
        // An empty expected fragment means MissingDisplayLine must return an empty string, not
        // merely a line that happens to contain nothing useful.
        if (std::string(row.expected).empty()) {
            EXPECT_EQ(line, "");
        } else {
            // Every refusal shares this prefix, and the rest must contain the row's fragment.
            EXPECT_TRUE(line.starts_with("orvx: cannot open a window: ")) << line;
            EXPECT_NE(line.find(row.expected), std::string::npos) << line;
            // The refusal is printed as a single line, so it must not contain a newline.
            EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";
        }
    }
}

// StartFailureLine turns the messages Qt gave during a failed start into one line. A Wayland
// failure names WAYLAND_DISPLAY's value; an X failure names the display only when Qt's message
// carries it. With both it names both. With nothing named it lists the two variables, writing
// "(not set)" for empty ones.
TEST(DisplayCheck, NamesTheDisplayThatDidNotAnswer) {
    const QString wayland =
        QStringLiteral("Failed to create wl_display (No such file or directory)");
    // This X message ends in a space with no display name, as when DISPLAY is empty; rows add ":5"
    // or ":7" to give it one.
    const QString x11 = QStringLiteral("could not connect to display ");
    const struct {
        const char* name;
        std::vector<QString> messages;
        DisplayEnvironment environment;
        const char* expected;
    } rows[] = {
        {"Wayland, then X without DISPLAY",
         {wayland, x11},
         {"", "", "wayland-0", true},
         "orvx: cannot open a window: the Wayland display wayland-0 does not answer (did the "
         "compositor end?)"},
        {"Wayland only",
         {wayland},
         {"wayland", "", "wayland-9", true},
         "orvx: cannot open a window: the Wayland display wayland-9 does not answer (did the "
         "compositor end?)"},
        {"both named",
         {wayland, x11 + ":5"},
         {"", ":5", "wayland-1", true},
         "orvx: cannot open a window: the Wayland display wayland-1 and the X display :5 do not "
         "answer (no graphical session?)"},
        {"X only",
         {x11 + ":7"},
         {"", ":7", "", true},
         "orvx: cannot open a window: the X display :7 does not answer (no graphical session?)"},
        {"X without DISPLAY",
         {x11},
         {"xcb", "", "", true},
         "orvx: cannot open a window: no display answers (DISPLAY=(not set), "
         "WAYLAND_DISPLAY=(not set))"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StartFailureLine(row.messages, row.environment), row.expected);
    }
}

}  // namespace
}  // namespace orvx
