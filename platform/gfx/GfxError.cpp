/*
 * Keeps one error text per thread; a returned pointer holds until that thread changes its text.
 */
#include "platform/gfx/GfxError.h"

#include <string>

namespace plat {

namespace {
thread_local std::string t_lastError;
}

const char* LastGfxError() { return t_lastError.c_str(); }
void SetLastGfxError(const char* text) { t_lastError = text ? text : ""; }
void ClearLastGfxError() { t_lastError.clear(); }

}  // namespace plat
