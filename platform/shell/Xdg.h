// The per-user folders of the desktop conventions: configuration, data and
// the user's named folders (user-dirs.dirs), and the desktop entry and
// MIME package formats written there.
#pragma once

#include <string>

namespace plat {

// $XDG_CONFIG_HOME, else ~/.config (no trailing "/").
std::string XdgConfigHome();
// $XDG_DATA_HOME, else ~/.local/share.
std::string XdgDataHome();
// The desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs (with "$HOME"
// expanded), else ~/Desktop.
std::string XdgDesktopDir();
// The documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs, else
// ~/Documents.
std::string XdgDocumentsDir();

// A desktop entry value as a string: "\" "\n" "\t" "\r" escaped.
std::string EscapeEntryValue(const std::string& text);
// One argument of an Exec line: quoted when it holds anything but plain
// characters (then `"` "`" "$" "\" escaped inside the quotes), "%" doubled
// so that it is never a field code. The result still needs EscapeEntryValue.
std::string QuoteExecArgument(const std::string& argument);

// Creates every folder of the path but its last component (mode 0755 before
// the umask); 0 or errno.
int MakeParentFolders(const std::string& path);

}  // namespace plat
