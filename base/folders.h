// Where the program keeps its files.
//
// The executable's folder is the home of config.cfg, crash dumps and the default video and
// picture folders, as long as the user can write there and it is not an installed program's
// folder. An installed program (system-wide, or in a prefix of the user's own such as ~/.local,
// whose programs live in a folder named "bin") and a folder the user cannot write to use the
// per-user folders instead: $XDG_CONFIG_HOME/orvx/ (default ~/.config/orvx/)
// for config.cfg and dumps, the user's XDG Videos and Pictures folders for recordings and
// snapshots. Every folder returned here ends in '/'. All functions may be called from any
// thread.
#pragma once

#include <string>

namespace orvx {

// The executable's folder from /proc/self/exe, ending in '/' ("/" in the unlikely case that
// the link cannot be read).
std::u16string ModuleFolder();

// ModuleFolder() when the user may write there, else UserConfigFolder(). The folder is not
// created here; writers create it when they need it (CreateFolderPath).
std::u16string DataFolder();

// $XDG_CONFIG_HOME/orvx/ when XDG_CONFIG_HOME is an absolute path, else $HOME/.config/orvx/.
std::u16string UserConfigFolder();

// Built-in folders for recordings and snapshots: ModuleFolder() + "video/" and + "picture/"
// when the executable's folder is writable, else the user's XDG Videos and Pictures folders.
std::u16string DefaultVideoFolder();
std::u16string DefaultPictureFolder();

// $XDG_RUNTIME_DIR when it is set and absolute, else "" (callers choose a fallback).
std::string UserRuntimeFolder();

// True when folder (UTF-8) exists and the process may create files in it.
bool IsWritableFolder(const std::string& folder);

// Creates folder and its missing parents with the given mode. True when it exists afterwards.
bool CreateFolderPath(const std::string& folder, unsigned mode);

// Test seam: ModuleFolder() returns folder (which must end in '/') from now on; "" restores
// the real one. Call before anything reads the folders (Application reads them when it is
// constructed).
void SetModuleFolderForTesting(const std::u16string& folder);

}  // namespace orvx
