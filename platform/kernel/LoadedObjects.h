// The loaded program and libraries, as the dynamic loader left them.
#pragma once

#include <cstddef>

namespace plat {

// Gives back the pages of the relocation tables of every object loaded so far
// (the program and each library): the loader reads them once, when it places
// the object, and never again, yet they stay resident and count in the
// process's peak. Only whole pages inside a table, in a read-only segment
// outside the part made read-only after relocation, are given back: they hold
// the file's own bytes and would be read from it again if touched. The tables
// of lazy binding stay. Answers how many bytes of table pages it gave back
// (a page the process has not touched since an earlier call counts again).
size_t ReleaseRelocationTables();

}  // namespace plat
