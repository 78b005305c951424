// Finding files by a wildcard pattern, in one folder or in a whole tree, on
// this machine or on the connected device.
//
// Order: the entries of a folder come sorted by name without regard to case
// (files and folders mixed, as the pattern matched them); with recursion each
// subfolder is searched after all entries of its parent, depth first, in the
// same order. Every subfolder is searched, whatever its name; a symbolic link
// to a folder is listed when its name matches but never entered, so a link
// loop cannot make a search endless.
//
// Paths: locally every result is absolute and normalised by its text alone
// ("." and ".." taken out, "/" as the separator, links not resolved); on the
// device a result is the folder as given, a separator, and the name.
#pragma once

#include "core/DT_String.h"

class Var;

// Appends to `results` (made an array first when it holds none) the paths of
// the entries of `folder` whose names match `filter` (see DT_Wildcard.h);
// with `recurse` also those of every folder below. A filter may name a
// folder part ("data/*.xml"), which is searched below `folder`. A folder that
// cannot be read is skipped without an error. On the device the connection is
// made first (nothing more happens when that fails), and a failed search of a
// folder other than "no such file" is recorded (func "FindFirstFile") and
// skips that folder.
void FindFiles(const String& filter, const String& folder, bool recurse, Var& results, bool onDevice);
