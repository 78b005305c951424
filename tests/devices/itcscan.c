/* Stands in for the maker's scanner library (libitcscan.so) in the tests.
   Labels come from a FIFO the test writes: each is a 4-byte little-endian
   length and that many bytes. A label longer than the caller's buffer fills
   the buffer and reports its whole length, as a careless library might.
   Environment: ITCSCAN_FIFO (the FIFO), ITCSCAN_OPEN_RESULT (a result code
   for ITCSCAN_Open, hexadecimal), ITCSCAN_LOG (a file every call is written
   to, one line each). */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ui/DT_UI_ScannerRead.h"

static int g_fifo = -1;
static int g_keep = -1; /* our own writer, so the FIFO never reads as hung up */

static void Log(const char* format, long value) {
  const char* path = getenv("ITCSCAN_LOG");
  if (!path || !*path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, format, value);
  fputc('\n', f);
  fclose(f);
}

/* Reads exactly n bytes within ms; 0 when they did not come. */
static int ReadFully(uint8_t* out, size_t n, int ms) {
  size_t got = 0;
  while (got < n) {
    struct pollfd p = {g_fifo, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return 0;
    ssize_t r = read(g_fifo, out + got, n - got);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (r <= 0) return 0;
    got += (size_t)r;
  }
  return 1;
}

int32_t ITCSCAN_Open(int32_t* handle, const uint16_t* device) {
  const char* forced = getenv("ITCSCAN_OPEN_RESULT");
  Log("open %ld", (long)(device && device[0] == 'd'));
  if (forced && *forced) return (int32_t)strtoul(forced, NULL, 16);
  const char* path = getenv("ITCSCAN_FIFO");
  if (path && *path && g_fifo < 0) {
    g_fifo = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    g_keep = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  *handle = 42;
  return 0;
}

int32_t ITCSCAN_SyncRead(int32_t handle, ScanReadRequest* request) {
  if (handle != 42 || g_fifo < 0) return (int32_t)0xC1600009u;
  uint8_t head[4];
  if (!ReadFully(head, 4, (int)request->timeoutMs)) return (int32_t)0xC1600004u;
  uint32_t length = head[0] | (head[1] << 8) | (head[2] << 16) | ((uint32_t)head[3] << 24);
  uint8_t* label = malloc(length ? length : 1);
  if (!label || !ReadFully(label, length, 1000)) {
    free(label);
    return (int32_t)0xC1600004u;
  }
  memcpy(request->buffer, label, length < request->size ? length : request->size);
  request->returned = length;
  free(label);
  Log("read %ld", (long)length);
  return 0;
}

int32_t ITCSCAN_SetTriggerScanner(int32_t handle, int32_t on) {
  Log("trigger %ld", (long)on);
  return handle == 42 ? 0 : (int32_t)0xC1600009u;
}

int32_t ITCSCAN_Close(int32_t handle) {
  Log("close %ld", (long)handle);
  if (g_fifo >= 0) close(g_fifo);
  if (g_keep >= 0) close(g_keep);
  g_fifo = g_keep = -1;
  return 0;
}
