// Reading one line from an input stream into a Buffer.
#pragma once

class Buffer;
class InputStream;

// Reads characters (two bytes each when the stream is in UTF-16 text mode,
// else one) until LF or the end of the stream. The characters before the LF go
// into the buffer (emptied first, grown to twice its size and at least 100
// characters when full); a CR just before the end is dropped. The buffer's
// used size is the bytes kept. Answers the bytes read, the LF included. A null
// buffer reads and drops the line.
int ReadLine(InputStream& in, Buffer* buffer);
