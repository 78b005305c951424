// The device connection: one process-wide connection to the device's remote
// API ("rapi.dll"), connected synchronously or asynchronously.
//
// States: not connected, no wait -> asynchronous RapiConnect -> waiting (the
// wait thread fires "RAPIWaitStarted", then "RAPIProgress" {Percent} every
// step) -> "RAPIConnected", "RAPIFailed" {ErrorText} or "RAPIWaitAbort"; the
// wait object stays until RapiDisconnect, which returns to not connected. A
// synchronous RapiConnect goes straight to connected or reports the failure.
//
// The remote functions are looked up by name on first use and kept
// (RapiFunction). A missing library leaves the loader's error in the status
// and the connection not connected.
#pragma once

#include <cstdint>

#include "platform/device/Rapi.h"

class EventListener;

// listener (may be null) receives the wait object's events, deferred.
bool RapiConnect(EventListener* listener, bool synchronous);
// Stops the wait, uninitialises; the uninitialisation's result, or 0 when no
// connection wait exists.
int32_t RapiDisconnect();
// The shut-down step of the connection.
void RapiTerm();
bool RapiIsConnected();

// The device function called name, or null with the loader's error in the
// status (which is cleared silently first).
void* RapiLookup(const char16_t* name);
template <typename Fn>
Fn RapiFunction(const char16_t* name) {
  return reinterpret_cast<Fn>(RapiLookup(name));
}
// RAPI_CALL(CeCreateFile): the function, typed by its declaration.
#define RAPI_CALL(fn) RapiFunction<decltype(&::fn)>(u## #fn)
