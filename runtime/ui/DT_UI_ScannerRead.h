/* The read request the maker's scanner library ("itcscan.dll", loaded as
   libitcscan.so) fills on a synchronous read, in its 64-bit layout: the
   caller's buffer, the buffer's size, the bytes the library returned, the
   time-out in milliseconds and two reserved fields, zero. Plain C: the test
   library that stands in for the maker's shares it.

   The library's calls (a negative result is a failure):
     int32_t ITCSCAN_Open(int32_t* handle, const char16_t* deviceName);
     int32_t ITCSCAN_SyncRead(int32_t handle, ScanReadRequest* request);
     int32_t ITCSCAN_SetTriggerScanner(int32_t handle, int32_t on);
     int32_t ITCSCAN_Close(int32_t handle);  */
#pragma once

#include <stdint.h>

typedef struct ScanReadRequest {
  uint8_t* buffer;
  uint32_t size;
  uint32_t returned;
  uint32_t timeoutMs;
  uint32_t reserved1;
  uint64_t reserved2;
} ScanReadRequest;

#ifdef __cplusplus
static_assert(sizeof(ScanReadRequest) == 32, "the read request keeps the library's layout");
#endif
