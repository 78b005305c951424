// The script file cache: one shared text per external script file however
// many script modules name it, with its use count and its unsaved-changes
// mark, and a worker that watches the folders of the cached files so that
// editors learn of changes made by other programs.
//
// Files are named by their absolute path with "." and ".." steps and doubled
// separators taken out (a relative path is taken from the current folder);
// names compare exactly, as the file system does, so "U.js" and "u.js" are
// two files. A file counts as changed on disk when its last-write time (to
// the nanosecond), its size or its file index differs from what the cache
// last read or wrote.
//
// Events on a file's entry, to the editors that loaded it:
//   "Changed"        (at once)        the entry became modified, or its file
//                                     disappeared (the next save writes it)
//   "ScriptRefresh"  (main loop)      the file changed and nothing was unsaved
//   "ScriptReload"   (main loop)      the file changed over unsaved changes
//                                     and the user chose to reload it
//
// Every operation runs on the main thread. Before InitScriptCache and after
// TermScriptCache there is no cache: saves answer true, searches -1, and
// the rest does nothing.
#pragma once

#include <cstdint>

#include "core/DT_String.h"

class EventListener;

void InitScriptCache();
void TermScriptCache();
bool ScriptCacheExists();

// Reads the file into its entry (made when missing) unless skipRead (the
// caller then sets the text), notes its stamp and subscribes the listener to
// the entry's events. False with the read error in the status: a file over
// 64 MiB or holding a zero byte is refused, never cut short.
bool ScriptCacheLoad(const String& path, EventListener* listener, bool skipRead);
void ScriptCacheAddUser(const String& path);
// One user fewer; the entry goes when the last one leaves.
void ScriptCacheReleaseUser(const String& path);
bool ScriptCacheContains(const String& path);
// The entry's text (an entry is made empty when missing).
String ScriptCacheGetText(const String& path);
// Replaces a differing text (exact comparison); marks the entry modified
// when `mark` is set and the text differed.
void ScriptCacheSetText(const String& path, const String& text, bool mark);
// Appends to an existing entry and marks it modified (nothing for an empty text).
void ScriptCacheAppend(const String& path, const String& text);
// Writes a modified entry to its file (making missing folders) and notes the
// new stamp, so its own write refreshes no editor. False with the error in
// the status; the entry stays modified.
bool ScriptCacheSave(const String& path);
// Flag bits of ScriptCacheFind.
enum : uint32_t { kScriptFindMatchCase = 0x1, kScriptFindBackwards = 0x2 };
// Index of the pattern in the entry's text from `start`: forwards the first
// occurrence at or after it, backwards the last one that ends at or before
// it; -1 when none, for an empty pattern or text, or a start outside 0..length.
int32_t ScriptCacheFind(const String& path, const String& pattern, int32_t start, uint32_t flags);
// Sets the modified mark of an existing entry and fires "Changed" at once.
void ScriptCacheMarkModified(const String& path);
bool ScriptCacheIsModified(const String& path);
