// Moving files to the desktop trash in the layout the desktop's file managers share, so the
// user's file manager can restore them: "<trash>/info/<name>.trashinfo" (the original path
// and the deletion time) is created first, exclusively, then the file is renamed to
// "<trash>/files/<name>". The home trash ($XDG_DATA_HOME/Trash, default ~/.local/share/Trash)
// serves files on its own file system; a file elsewhere goes to "<mount top>/.Trash-<uid>".
// Nothing is ever copied and deleted: a file that cannot be renamed into a trash stays where
// it is and the result says why. Any thread.
#pragma once

#include <string>

namespace orvx::gallery {

// $XDG_DATA_HOME/Trash when XDG_DATA_HOME is absolute, else $HOME/.local/share/Trash.
std::string DefaultHomeTrash();

struct TrashResult {
    bool ok = false;
    std::string error;        // "cannot move <path> to the trash: <cause>"
    std::string trashedPath;  // where the file now is
};

TrashResult MoveToTrash(const std::string& path, const std::string& homeTrash = DefaultHomeTrash());

// The Path= value of a trash info entry: bytes other than unreserved characters and '/'
// percent-encoded.
std::string TrashInfoPathValue(const std::string& path);

}  // namespace orvx::gallery
