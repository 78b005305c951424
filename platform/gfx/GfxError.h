// Errors of the drawing layer. Its functions return false or null on failure
// and leave a text for the calling thread, which the runtime turns into its
// status record. Successful calls leave the text alone.
#pragma once

namespace plat {

// The thread's text for the last failing call (empty when none failed yet).
const char* LastGfxError();
void SetLastGfxError(const char* text);
void ClearLastGfxError();

}  // namespace plat
