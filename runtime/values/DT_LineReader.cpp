// The line reader over any input stream.
#include "values/DT_LineReader.h"

#include "values/DT_Buffer.h"

// Takes one character per stream read, so nothing after the LF is consumed and the next call
// starts on the following line.
int ReadLine(InputStream& in, Buffer* buffer) {
  int unit = in.InputIsUtf16() ? 2 : 1;
  int read = 0, kept = 0;
  if (buffer)
    buffer->SetUsedSize(0);
  for (;;) {
    uint8_t c[2] = {0, 0};
    // In UTF-16 mode a lone last byte ends the line and is neither kept nor counted.
    if (in.Read(c, unit) < unit)
      break;
    read += unit;
    bool lf = unit == 1 ? c[0] == '\n' : (c[0] == '\n' && c[1] == 0);
    if (lf)
      break;
    if (!buffer)
      continue;
    if (kept + unit > buffer->GetBufSize()) {
      int grown = buffer->GetBufSize() * 2;
      if (grown < 100 * unit)
        grown = 100 * unit;
      buffer->Resize(grown, true);
    }
    buffer->WriteAt(kept, c, unit);
    kept += unit;
  }
  // With one-byte characters, "a\r\n" keeps 1 byte and answers 3.
  if (buffer) {
    bool cr = kept >= unit && buffer->GetData()[kept - unit] == '\r' && (unit == 1 || buffer->GetData()[kept - 1] == 0);
    if (cr)
      kept -= unit;
    buffer->SetUsedSize(kept);
  }
  return read;
}
