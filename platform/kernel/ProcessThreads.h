// The threads of the calling process, as the kernel lists them.
#pragma once

namespace plat {

// True when the process runs no thread but the caller's; false when the
// kernel's list cannot be read.
bool OnlyThreadOfProcess();

}  // namespace plat
