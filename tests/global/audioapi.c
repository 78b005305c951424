/* The device's audio library for the tests: AUDIO_PlayBeeper checks the
   528-byte request block (zero but 250 at byte 520 and 750 at byte 524, as
   little-endian 32-bit values) and appends "ok" or "bad" to the file named
   by MRV_BEEPER_LOG. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int AUDIO_PlayBeeper(const unsigned char* block) {
  int good = block != NULL;
  for (int i = 0; good && i < 528; ++i) {
    unsigned char want = 0;
    if (i == 520) want = 250;
    if (i == 524) want = 750 & 0xFF;
    if (i == 525) want = 750 >> 8;
    good = block[i] == want;
  }
  const char* path = getenv("MRV_BEEPER_LOG");
  FILE* log = path ? fopen(path, "a") : NULL;
  if (log) {
    fputs(good ? "ok\n" : "bad\n", log);
    fclose(log);
  }
  return good;
}
