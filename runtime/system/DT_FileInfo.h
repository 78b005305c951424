// What scripts learn about one path, here or on the connected device.
#pragma once

#include "core/DT_String.h"

class Var;

// Makes `info` an object with the path's parts ("name" without folder and
// extension, "dir", "drive" (empty here), "ext" with its dot) and "exists".
// For an existing path also "isDir" and "isReadOnly" (no one may write it);
// for a file also "modified" and "size" when it can be opened for reading,
// else "isLocked" true (another process holds it exclusively, or reading is
// not allowed). On the device the connection is made again first; nothing
// is filled when that fails. Answers whether `info` was filled.
bool GetFileInfo(const String& path, Var& info, bool onDevice);
