// The shapes dropped data takes between programs: our list of paths (the
// CF_HDROP format), the text/uri-list of other X programs, and the limits
// every transfer from outside is held to.
//
// A path list is an 8-byte header, the offset of the first path (at least 8)
// and a flag that says whether the paths are UTF-16 (1) or UTF-8 (0), both
// little-endian 32-bit, then each path with its terminating zero unit, and
// one more zero unit after the last. Readers check every offset against the
// size and stop at the caps below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// No transfer from another program may be larger, INCR transfers included.
constexpr size_t kDropMaxBytes = size_t(64) << 20;
// Nor hold more paths.
constexpr size_t kDropMaxPaths = 16384;

// UTF-16 path list from the paths.
std::vector<uint8_t> MakePathList(const std::vector<std::u16string>& paths);
// The paths of a list; wide says which kind of text it held. False for a
// damaged list (no header, an offset past the end, an unterminated path,
// too many paths, UTF-8 that is not valid).
bool ReadPathList(const uint8_t* data, size_t size, std::vector<std::u16string>* paths, bool* wide);

// text/uri-list of the paths, each a file:// URI with its bytes escaped.
std::string MakeUriList(const std::vector<std::u16string>& paths);
// The paths of a text/uri-list: comment lines are skipped; only file: URIs
// of this host (no host, "localhost" or this host's name) with valid %
// escapes, whose decoded bytes are valid UTF-8 without NUL, are taken. Other
// entries are left out. False when the text itself is refused (over the
// caps, not UTF-8) or names no acceptable path.
bool ReadUriList(std::string_view text, std::vector<std::u16string>* paths);


}  // namespace plat
