// Whole text files as scripts read and write them: UTF-8 on disk (a file
// that is not UTF-8 reads as Latin-1), read at once and replaced at once.
#pragma once

#include "core/DT_String.h"

// Reads the whole file into `text`. The text ends at the first zero byte of
// the file (a UTF-16 file therefore reads as its first character or none).
// A file that cannot be opened for reading records DT_ERR_FILE_NOT_FOUND
// (file: the path); one that is not a regular file, or too large to be held
// as a text, records DT_ERR_FILE_READ.
bool LoadFileAsText(const String& path, String& text);
// The largest file LoadFileAsTextChecked reads.
constexpr uint64_t kMaxCheckedTextBytes = 64ull * 1024 * 1024;
// Reads the whole file into `text` for an editor that will write it back:
// nothing may be lost on the way. A file over kMaxCheckedTextBytes records
// DT_ERR_FILE_TOO_BIG, and one holding a zero byte records DT_ERR_FILE_READ
// (its text would end there and a save would cut the file short). Missing
// and unreadable files fail as in LoadFileAsText; `text` is empty on failure.
bool LoadFileAsTextChecked(const String& path, String& text);
// Writes the text as the file's new content, in UTF-8 without a byte-order
// mark, making the missing folders of the path first. The content is
// written to a temporary file beside it and renamed over the old one, so the
// file is never seen half written. Failures record DT_ERR_FILE_WRITE or the
// folder's system error.
bool SaveTextAsFile(const String& path, const String& text);
