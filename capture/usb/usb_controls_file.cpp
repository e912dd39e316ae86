/*
 * Keeps the picture control values chosen for each camera in a JSON file and puts them back on the
 * camera. ReadBytes and ParseCameras turn the file into StoredControls, and ReadControlsFile moves
 * a file that fails either step aside with MoveAside, reporting the cause in one line built by
 * OneLine. WriteControlsFile serialises the whole map again, so each update is a read, a change in
 * memory and a full rewrite, which RememberedControls does in Remember and Forget through
 * ReadForUpdate. ApplyTo reads the file on each call, identifies the camera and hands its entry to
 * ApplyStoredControls, which sets switches and menus in one pass and numbers in a second.
 */
#include "capture/usb/usb_controls_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "base/folders.h"
#include "base/safe_file_write.h"
#include "base/text.h"

namespace orvx {
namespace {

constexpr size_t kMostBytes = 4 * 1024 * 1024;  // far beyond any real file; a bound for a bad one

// Missing is kept apart from Failed so that an absent file means nothing stored, while a file that
// exists but cannot be read makes the caller leave it untouched.
enum class ReadResult { Missing, Read, Failed };

ReadResult ReadBytes(const std::string& path, std::string* bytes, std::string* problem) {
    // O_NOFOLLOW makes open fail when the path names a symbolic link; that error is not ENOENT, so
    // it gives Failed, not Missing.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return ReadResult::Missing;
        *problem = "cannot read " + path + ": " + std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat info {};
    // Anything but a regular file at the path, such as a folder, is Failed, so it is neither
    // parsed nor moved aside.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *problem = "cannot read " + path + ": not a regular file";
        close(fd);
        return ReadResult::Failed;
    }
    char block[65536];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        // A read interrupted by a signal is simply retried; any other error gives Failed, and what
        // was already appended is never used by the caller.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *problem = "cannot read " + path + ": " + std::strerror(errno);
            close(fd);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        bytes->append(block, size_t(n));
        // The size is checked after each appended block, so bytes may pass the bound by up to one
        // 64 KiB block; ReadControlsFile then treats the text as damaged without handing it to the
        // parser.
        if (bytes->size() > kMostBytes)
            break;  // parsed as it is: far too large to be ours, so it is damaged
    }
    close(fd);
    return ReadResult::Read;
}

// The cameras in root, or "" and *why when root is not of the file's shape.
bool ParseCameras(const Json::Value& root, StoredControls* cameras, std::string* why) {
    if (!root.isObject()) {
        *why = "not a JSON object";
        return false;
    }
    // A missing "cameras" member defaults to an empty object, so a file holding just {} reads as
    // zero cameras.
    const Json::Value list = root.get("cameras", Json::Value(Json::objectValue));
    if (!list.isObject()) {
        *why = "\"cameras\" is not an object";
        return false;
    }
    // Cameras are written into *cameras one by one, so a failure part way leaves the earlier ones
    // in the map; ReadControlsFile clears it on failure.
    for (const std::string& key : list.getMemberNames()) {
        const Json::Value& camera = list[key];
        const bool isObject = camera.isObject();
        const Json::Value controls =
            isObject ? camera.get("controls", Json::Value(Json::objectValue)) : Json::Value();
        const Json::Value name = isObject ? camera.get("name", Json::Value("")) : Json::Value();
        // Because get() supplies defaults, only members that are present but of the wrong type
        // fail: {"name": 3} fails, while {} passes with name "" and no controls.
        if (!isObject || !controls.isObject() || !name.isString()) {
            *why = "camera \"" + key + "\" is not of the form {\"name\": ..., \"controls\": {...}}";
            return false;
        }
        StoredCamera stored;
        stored.name = name.asString();
        for (const std::string& control : controls.getMemberNames()) {
            const Json::Value& value = controls[control];
            // Each value must pass jsoncpp's isInt64, so strings, booleans and numbers outside the
            // 64-bit range reject the whole file as damaged.
            if (!value.isInt64()) {
                *why = "control \"" + control + "\" of camera \"" + key +
                       "\" has no whole-number value";
                return false;
            }
            stored.controls[control] = value.asInt64();
        }
        (*cameras)[key] = std::move(stored);
    }
    return true;
}

// "<path>.bad", then ".bad.1", ...: a name no file has, so nothing is replaced. The damaged file
// moves there whole (a hard link, then the old name goes).
std::string MoveAside(const std::string& path, std::string* error) {
    // Tries "<path>.bad", then ".bad.1" up to ".bad.999"; a link failing with EEXIST moves on to
    // the next number, so no earlier kept-aside file is replaced. Example: with x.json.bad and
    // x.json.bad.1 present, the file ends up as x.json.bad.2.
    for (int number = 0; number < 1000; ++number) {
        std::string aside = path + ".bad";
        // Appended: GCC 12 at -O3 takes "." + a string for an overlapping copy.
        if (number > 0)
            aside.append(".").append(std::to_string(number));
        if (link(path.c_str(), aside.c_str()) == 0) {
            // If the old name cannot be removed, the new link is removed again, so the file keeps
            // one name and the caller reports it as left where it was.
            if (unlink(path.c_str()) != 0) {
                *error = "cannot move " + path + " aside: " + std::strerror(errno);
                unlink(aside.c_str());
                return {};
            }
            return aside;
        }
        // Any failure other than an existing name, such as no permission to write the folder,
        // gives up at once with "".
        if (errno != EEXIST) {
            *error = "cannot move " + path + " aside to " + aside + ": " + std::strerror(errno);
            return {};
        }
    }
    *error = "cannot move " + path + " aside: too many kept-aside files";
    return {};
}

// jsoncpp's message spans lines ("* Line 1, Column 9\n  Missing '}'...\n"): one line of it.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (space && (line.empty() || line.back() == ' '))
            continue;
        line.push_back(space ? ' ' : c);
    }
    if (line.rfind("* ", 0) == 0)
        line.erase(0, 2);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The text before the last '/': "/data/x.json" gives "/data", while "x.json" and "/x.json" give
// "", and WriteControlsFile then creates no folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string DefaultControlsFile() {
    return WideToAnsi(DataFolder()) + "camera_controls.json";
}

// Only bytes that fail the size bound, parsing or ParseCameras are moved aside; state tells the
// caller whether the file may be written over later (Missing, Read, KeptAside) or not
// (Unreadable).
ControlsFileRead ReadControlsFile(const std::string& path) {
    ControlsFileRead result;
    std::string bytes;
    switch (ReadBytes(path, &bytes, &result.problem)) {
        // No file: state stays Missing and problem stays empty, so callers print nothing.
        case ReadResult::Missing:
            return result;
        case ReadResult::Failed:
            result.state = ControlsFileState::Unreadable;
            return result;
        case ReadResult::Read:
            break;
    }
    Json::CharReaderBuilder builder;
    // Duplicate keys make parse fail, so a file with two entries for one camera is treated as
    // damaged instead of one entry silently winning.
    builder["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string why;
    // The size test comes first, so an oversize text is never handed to the parser.
    if (bytes.size() <= kMostBytes &&
        reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &why) &&
        ParseCameras(root, &result.cameras, &why)) {
        result.state = ControlsFileState::Read;
        return result;
    }
    if (bytes.size() > kMostBytes)
        why = "larger than " + std::to_string(kMostBytes) + " bytes";
    why = OneLine(why);
    // Cleared because ParseCameras may have added cameras before it failed; a damaged file yields
    // nothing stored.
    result.cameras.clear();
    std::string error;
    result.keptAside = MoveAside(path, &error);
    // When the move fails, the file keeps its name and the state is Unreadable, so ReadForUpdate
    // refuses to write and the file is not overwritten.
    if (result.keptAside.empty()) {
        result.state = ControlsFileState::Unreadable;
        result.problem = path + " is damaged (" + why + "); " + error +
                         "; it is left as it is and the cameras keep their own values";
        return result;
    }
    result.state = ControlsFileState::KeptAside;
    result.problem = path + " is damaged (" + why + "); it was kept as " + result.keptAside +
                     " and the cameras keep their own values";
    return result;
}

bool WriteControlsFile(const std::string& path, const StoredControls& cameras, std::string* error) {
    Json::Value list(Json::objectValue);
    for (const auto& [key, camera] : cameras) {
        Json::Value entry(Json::objectValue);
        entry["name"] = camera.name;
        Json::Value controls(Json::objectValue);
        for (const auto& [name, value] : camera.controls)
            controls[name] = Json::Int64(value);
        entry["controls"] = controls;
        list[key] = entry;
    }
    Json::Value root(Json::objectValue);
    root["cameras"] = list;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    // Two-space indentation and unescaped UTF-8 keep camera names readable when the file is edited
    // by hand.
    writer["emitUTF8"] = true;
    const std::string folder = FolderOf(path);
    // The folder is created with mode 0700 before the write; a path without a folder part skips
    // this step.
    if (!folder.empty() && !CreateFolderPath(folder, 0700)) {
        if (error != nullptr)
            *error =
                "cannot write " + path + ": cannot create " + folder + ": " + std::strerror(errno);
        return false;
    }
    return ReplaceFileContents(path, Json::writeString(writer, root) + "\n", error);
}

AppliedControls ApplyStoredControls(UsbControls& camera, const StoredCamera& stored,
                                    const std::string& fileName) {
    AppliedControls result;
    const std::string where = fileName + ": " + stored.name + ": ";
    // The list is read once here: names are matched and values checked against it, and the
    // pointers kept in wanted point into it, so it must outlive both passes.
    std::vector<UsbControl> controls = camera.List();
    const auto skip = [&](const std::string& name, int64_t value, const std::string& why) {
        result.skipped.push_back(where + name + "=" + std::to_string(value) + " skipped: " + why);
    };
    // Automatic controls are menus and switches; they go first, so the manual controls they
    // free are active when their turn comes.
    std::vector<std::pair<const UsbControl*, int64_t>> wanted;
    // Entries come in sorted name order; unknown names and values that WhyNotValid rejects are
    // reported before anything is set, and only the rest go into wanted.
    for (const auto& [name, value] : stored.controls) {
        const UsbControl* control = UsbControls::Find(controls, name);
        if (control == nullptr) {
            skip(name, value, "the camera has no such control");
            continue;
        }
        if (const std::string why = control->WhyNotValid(value); !why.empty()) {
            skip(name, value, why);
            continue;
        }
        wanted.emplace_back(control, value);
    }
    // Integer controls are the numbers; every other UsbControlType counts as a switch and goes in
    // the first pass.
    const auto isSwitch = [](const UsbControl& c) { return c.type != UsbControlType::Integer; };
    // The switches and menus (the automatic controls among them) first; then the list is read
    // again, as setting them may have freed or ruled the numbers.
    for (const bool switches : {true, false}) {
        // Inactive ids are gathered for each pass: the first pass uses the list read above, and
        // the second reads the camera again, so a manual control freed in the first pass is no
        // longer in this set.
        std::set<uint32_t> inactive;
        for (const UsbControl& now : switches ? controls : camera.List()) {
            if (now.inactive())
                inactive.insert(now.id);
        }
        for (const auto& [control, value] : wanted) {
            // A wanted control that is still inactive is skipped silently, neither counted nor
            // reported. Example: auto_exposure=1 is set in the first pass; if
            // exposure_time_absolute is active when the list is read again, 300 is set in the
            // second pass, and otherwise it is left alone.
            if (isSwitch(*control) != switches || inactive.count(control->id) != 0)
                continue;  // another pass's, or its automatic partner rules it: it waits
            const UsbControlSet set = camera.Set(control->id, value);
            // A refusal from the camera is reported with the cause that Set returns, and the
            // control is not counted in applied.
            if (set.error != 0)
                skip(control->shortName, value, set.cause);
            else
                ++result.applied;
        }
    }
    return result;
}

RememberedControls::RememberedControls(std::string file,
                                       std::function<void(const std::string& line)> say)
    : file_(std::move(file)), say_(std::move(say)) {}

void RememberedControls::SayOnce(const std::string& line) {
    // said_ keeps every line already passed on, so a problem repeated by each ApplyTo or Remember
    // call is shown once per object.
    if (!said_.insert(line).second)
        return;
    if (say_)
        say_(line);
    else
        std::fprintf(stderr, "orvx: %s\n", line.c_str());
}

AppliedControls RememberedControls::ApplyTo(const std::string& devicePath) {
    // The file is read anew on each call, so edits made since the last call take effect; a damaged
    // file is moved aside here and its problem is said once.
    const ControlsFileRead read = ReadControlsFile(file_);
    if (!read.problem.empty())
        SayOnce(read.problem);
    if (read.cameras.empty())
        return {};  // nothing remembered: the camera is not even asked who it is
    std::string error;
    const UsbCameraIdentity camera = IdentifyUsbCamera(devicePath, &error);
    // An empty key means the camera was not identified; error goes into the message as
    // IdentifyUsbCamera left it.
    if (camera.key.empty()) {
        SayOnce("cannot tell which camera " + devicePath + " is (" + error +
                "); its remembered picture controls are not set");
        return {};
    }
    const auto stored = read.cameras.find(camera.key);
    // A camera absent from the file, or stored with no controls, needs no device opened.
    if (stored == read.cameras.end() || stored->second.controls.empty())
        return {};
    std::unique_ptr<UsbControls> controls = UsbControls::Open(devicePath, &error);
    if (controls == nullptr) {
        SayOnce(error + "; its remembered picture controls are not set");
        return {};
    }
    // Only the file's base name prefixes the skipped lines: "/data/camera_controls.json" gives
    // "camera_controls.json".
    const size_t slash = file_.find_last_of('/');
    AppliedControls applied = ApplyStoredControls(
        *controls, stored->second, slash == std::string::npos ? file_ : file_.substr(slash + 1));
    for (const std::string& line : applied.skipped)
        SayOnce(line);
    return applied;
}

bool RememberedControls::ReadForUpdate(StoredControls* cameras, std::string* error) {
    ControlsFileRead read = ReadControlsFile(file_);
    // Unreadable means the file exists but could not be read or moved aside; writing now would
    // replace values that were never loaded, so the update is refused with the read's problem as
    // *error.
    if (read.state == ControlsFileState::Unreadable) {
        if (error != nullptr)
            *error = read.problem;
        return false;
    }
    // KeptAside passes with no cameras, so the next write starts a new file beside the kept-aside
    // one.
    if (!read.problem.empty())
        SayOnce(read.problem);
    *cameras = std::move(read.cameras);
    return true;
}

bool RememberedControls::Remember(const UsbCameraIdentity& camera, const std::string& cameraName,
                                  const std::map<std::string, int64_t>& values,
                                  std::string* error) {
    if (camera.key.empty()) {
        if (error != nullptr)
            *error = "the camera could not be identified; its controls are not remembered";
        return false;
    }
    StoredControls cameras;
    if (!ReadForUpdate(&cameras, error))
        return false;
    // operator[] creates the entry for a camera seen for the first time; values are merged into
    // its controls, so stored controls missing from values keep their values, while the name is
    // overwritten each time.
    StoredCamera& entry = cameras[camera.key];
    entry.name = cameraName;
    for (const auto& [name, value] : values)
        entry.controls[name] = value;
    return WriteControlsFile(file_, cameras, error);
}

bool RememberedControls::Forget(const UsbCameraIdentity& camera, std::string* error) {
    StoredControls cameras;
    if (!ReadForUpdate(&cameras, error))
        return false;
    // A camera with no entry leaves the file untouched and still counts as success.
    if (cameras.erase(camera.key) == 0)
        return true;
    return WriteControlsFile(file_, cameras, error);
}

}  // namespace orvx
