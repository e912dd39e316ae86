// orvx-cli report: an inspection report (PDF) of pictures and recordings, with the notes and
// marked versions kept beside them.
//   orvx-cli report --title "Boiler room" --out report.pdf pictures/*.jpg videos/*.avi
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "cli_common.h"
#include "gallery/report.h"

namespace orvx::cli {

// The group's lines for the overall help; kUsageText is the fuller text this command prints
// itself.
const char* const kReportHelp =
    "  report --title T [--number N] [--company C] [--logo L] [--place P]\n"
    "         [--inspector I] [--conclusion T] [--recommendations T] [--per-page 1|2|4|6]\n"
    "         [--page a4|letter] [--language zh|en] [--force] --out F.pdf FILE...\n"
    "                                  write an inspection report (PDF) of pictures and\n"
    "                                  recordings, with their notes and marked versions\n";

namespace {

// Printed by RunReportCommand when WantsHelp finds -h or --help anywhere in its arguments.
constexpr const char* kUsageText =
    "usage: orvx-cli report --title T [--number N] [--company C] [--logo L] [--place P]\n"
    "                       [--inspector I] [--conclusion T] [--recommendations T]\n"
    "                       [--per-page 1|2|4|6] [--page a4|letter] [--language zh|en]\n"
    "                       [--force] --out F.pdf [--] FILE...\n"
    "\n"
    "Writes an inspection report: a cover with the report's facts, the findings by status\n"
    "and a contact sheet of every item, then the FILEs (pictures .jpg .jpeg .bmp,\n"
    "recordings .avi) 1, 2, 4 or 6 to a page with their time, status, location, camera,\n"
    "measured lengths, note, file name and SHA-256, and an appendix with the full SHA-256\n"
    "of every file. A picture's marked version, note, status, location, camera and\n"
    "measurements are taken from the files beside it. The report is written only when all\n"
    "of it has been drawn; an\n"
    "existing F.pdf is replaced only with --force, never when it is one of the FILEs or a\n"
    "symbolic link. A device or a pipe (/dev/stdout) is written as it is. Exit status 1\n"
    "when a picture could not be drawn: the report is written and says why on its page.\n"
    "\n"
    "  --title T       the report's title (required)\n"
    "  --number N      the report's number\n"
    "  --company C     the company that inspected\n"
    "  --logo L        the company's logo, a picture file (JPEG, PNG or BMP)\n"
    "  --conclusion T  the inspection's conclusion\n"
    "  --recommendations T\n"
    "                  what is recommended\n"
    "  --per-page N    items on a page: 1 (default), 2, 4 or 6\n"
    "  --place P       place or customer\n"
    "  --inspector I   who inspected\n"
    "  --page SIZE     a4 (default) or letter\n"
    "  --language L    zh or en (default: the viewer's language setting)\n"
    "  --out F.pdf     where to write the report (required)\n"
    "  --force         replace F.pdf when it exists\n";

// Argument errors exit 2, with a hint to try the report help.
int Bad(const std::string& message) {
    std::fprintf(stderr, "orvx-cli: report %s (try orvx-cli report --help)\n", message.c_str());
    return kExitBadArguments;
}

// True only when both stat calls succeed and the path names the same device and inode as
// descriptor 1. That is so for "/dev/stdout", or for a file name that stdout is already redirected
// to.
bool IsStandardOutput(const std::string& path) {
    struct stat target {
    }, stream{};
    return stat(path.c_str(), &target) == 0 && fstat(STDOUT_FILENO, &stream) == 0 &&
           target.st_dev == stream.st_dev && target.st_ino == stream.st_ino;
}

// Fonts need a gui application; the report draws no window, so no display is needed.
int RunWithGui(const gallery::ReportRequest& request, const std::string& out) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv for its whole life, so they must outlive
    // app; statics guarantee that.
    static int argc = 1;
    static char name[] = "orvx-cli";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // The application exists only around this call; warnings are printed even when the report then
    // fails.
    const gallery::ReportResult result = gallery::WriteReport(request, out);
    for (const std::string& warning : result.warnings)
        std::fprintf(stderr, "orvx-cli: report: warning: %s\n", warning.c_str());
    // outputExists marks the case where the target was already there, so the hint to use --force
    // is added only then.
    if (!result.ok && result.outputExists)
        return Fail("report: " + result.error + " (--force replaces it)");
    if (!result.ok)
        return Fail("report: " + result.error);
    // The report on standard output (--out /dev/stdout) is not followed by this line there.
    std::fprintf(IsStandardOutput(out) ? stderr : stdout, "wrote %s: %d pages, %zu items\n",
                 out.c_str(), result.pageCount, request.files.size());
    // Flushed before any exit code is decided, so the summary always precedes a later failure
    // line.
    std::fflush(stdout);
    // The report has been written by now, yet the exit is 1 so that scripts notice. For example,
    // "2 of 5 pictures could not be drawn".
    if (!result.missingPictures.empty()) {
        return Fail("report: " + std::to_string(result.missingPictures.size()) + " of " +
                    std::to_string(request.files.size()) +
                    " pictures could not be drawn (their pages say why)");
    }
    return 0;
}

}  // namespace

// Options are read only until the first argument not starting with "--". Everything after that, or
// after "--", is a file, so an option placed after the first file is taken as a file name, and
// "-f" is a file too. A repeated option keeps its last value.
int RunReportCommand(Args args) {
    if (WantsHelp(args)) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    gallery::ReportRequest request;
    // The stored language (0 is Chinese) is only the default; a later --language replaces it.
    request.language = ConfiguredSettings().language == 0 ? gallery::ReportLanguage::Chinese
                                                          : gallery::ReportLanguage::English;
    std::string out;
    bool haveTitle = false;
    size_t i = 0;
    while (i < args.size() && args[i].starts_with("--")) {
        const std::string& option = args[i];
        if (option == "--") {
            ++i;
            break;
        }
        // The only option without a value, so it advances by one, where every other option
        // advances by two.
        if (option == "--force") {
            request.output = gallery::OutputPolicy::ReplaceExisting;
            ++i;
            continue;
        }
        if (i + 1 >= args.size())
            return Bad(option + " needs a value");
        const std::string& value = args[i + 1];
        if (option == "--title") {
            request.title = value;
            haveTitle = true;
        } else if (option == "--number") {
            request.number = value;
        } else if (option == "--company") {
            request.company = value;
        } else if (option == "--logo") {
            request.logoPath = value;
        } else if (option == "--conclusion") {
            request.conclusion = value;
        } else if (option == "--recommendations") {
            request.recommendations = value;
        } else if (option == "--per-page") {
            // Only a single character is converted, so "12" or "" gives 0, which IsItemsPerPage
            // refuses. A single non-digit character becomes some other number that must also fail
            // that test.
            const int count = value.size() == 1 ? value[0] - '0' : 0;
            if (!gallery::IsItemsPerPage(count))
                return Bad("--per-page takes 1, 2, 4 or 6, not " + value);
            request.itemsPerPage = count;
        } else if (option == "--place") {
            request.place = value;
        } else if (option == "--inspector") {
            request.inspector = value;
        } else if (option == "--out") {
            out = value;
        } else if (option == "--page") {
            if (value != "a4" && value != "letter")
                return Bad("--page takes a4 or letter, not " + value);
            request.pageFormat =
                value == "letter" ? gallery::PageFormat::Letter : gallery::PageFormat::A4;
        } else if (option == "--language") {
            if (value != "zh" && value != "en")
                return Bad("--language takes zh or en, not " + value);
            request.language =
                value == "zh" ? gallery::ReportLanguage::Chinese : gallery::ReportLanguage::English;
        } else {
            return Bad("unknown option " + option);
        }
        i += 2;
    }
    if (!haveTitle)
        return Bad("needs --title");
    if (out.empty())
        return Bad("needs --out");
    // Everything from the first non-option argument onward is a file, in the order given.
    request.files.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    if (request.files.empty())
        return Bad("needs at least one picture or recording");
    return RunWithGui(request, out);
}

}  // namespace orvx::cli
