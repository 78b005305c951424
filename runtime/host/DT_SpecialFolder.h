// The program, desktop and start-menu folders, and shortcuts in them, on
// this machine or on the connected device.
//
// Here: 0 is the fixed "/opt/"; 1 the user's desktop folder (there is no
// desktop shared by all users: asking for it fails); 2 the user's
// applications menu folder ($XDG_DATA_HOME/applications), or with all users
// /usr/local/share/applications. A shortcut here is a desktop entry that
// starts the target.
#pragma once

#include "core/DT_String.h"
#include "system/DT_Path.h"

enum SpecialFolderId : int32_t {
  SpecialFolderProgramFiles = 0,
  SpecialFolderDesktop = 1,
  SpecialFolderStartMenu = 2,
};

// The folder's path; empty with the error recorded on failure (func
// "SHGetSpecialFolderPathW" here, "CeGetSpecialFolderPath" on the device).
// With create a missing folder is made.
Path GetSpecialFolderPath(int32_t folder, bool create, bool allUsers, bool onDevice);

// Creates or replaces the shortcut. Here the link's ".lnk" becomes
// ".desktop" and the entry (Name from the link's file name, Exec the
// target, Path the working folder when given) is written whole; its folders
// are made first. On the device the target is quoted and an existing link
// is deleted first. Failures are recorded.
bool CreateShortcut(const Path& link, const Path& target, bool onDevice, const Path& workingDir);
