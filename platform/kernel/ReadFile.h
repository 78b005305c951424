// Reading a whole file that came from outside (a document, a script module's
// text) into memory, bounded.
//
// Only regular files are read: a folder, a FIFO, a device (/dev/zero) or a
// socket is refused before any byte is read, so a read can neither block for
// ever on a FIFO without a writer nor grow without end. A file larger than the
// caller's limit is refused (also one that grows past the limit while it is
// read). Reads go in pieces that fit every count type on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

// The errno-style answer when the path names something other than a regular file.
constexpr int kNotRegularFile = -1;

// Reads the file at the path (UTF-8) into `out`; answers 0, an errno value
// (EFBIG when larger than `limit` bytes), or kNotRegularFile. `out` is
// cleared on failure.
int ReadRegularFile(const char* path, size_t limit, std::vector<char>& out);

}  // namespace plat
