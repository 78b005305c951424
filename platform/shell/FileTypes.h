// File types of the desktop: an extension becomes a MIME type of our own
// ("application/x-morvane-<ext>"), described by a MIME package, opened by a
// desktop entry that runs the program, and made that type's default in
// mimeapps.list. All of it is the user's own (under $XDG_DATA_HOME and
// $XDG_CONFIG_HOME); nothing system-wide changes.
//
// Names: the extension's letters, digits, "_", "+" and "-" form the file
// names and the type ("x.y/../z" cannot name another file); an extension
// without any of them registers nothing.
#pragma once

#include <string>

namespace plat {

// Registers ".ext" (the dot optional) with the description and the program,
// which the desktop entry runs with the opened file as its one argument;
// 0 or errno. update-mime-database runs afterwards when it is installed.
int RegisterFileType(const std::string& extension, const std::string& description, const std::string& program);
// Takes away what RegisterFileType wrote for the extension; 0 or errno
// (a registration that is not there is no failure).
int UnregisterFileType(const std::string& extension);

// The files RegisterFileType writes for the extension, for tests; empty
// when the extension has no usable name.
std::string FileTypeMimeType(const std::string& extension);
std::string FileTypePackagePath(const std::string& extension);
std::string FileTypeEntryPath(const std::string& extension);

}  // namespace plat
