// A serial line over a terminal device (termios).
//
// Only character devices open, never shared: the descriptor is opened
// without becoming the process's controlling terminal, made exclusive
// (TIOCEXCL) and locked (an advisory lock), and stays non-blocking, so a
// read takes only what the driver has queued (FIONREAD) and never waits.
// Baud rates go through termios2 with BOTHER when the rate has no standard
// constant (14400, 56000, 128000, 256000). Devices without modem lines (a
// pseudo-terminal) answer the DTR requests ENOTTY or EINVAL: they have no
// DTR, which is not a failure.
//
// Results are errno values, 0 on success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

enum class SerialParity : uint8_t { None = 0, Even = 1, Odd = 2 };

// The terminal control flags (c_cflag) of a format, the other bits of cflag
// kept: what SetFormat writes. False for data bits outside 5-8 or stop bits
// other than 1 and 2.
bool ComposeFormatFlags(uint32_t& cflag, SerialParity parity, int32_t dataBits, int32_t stopBits);

class SerialLine {
public:
  SerialLine() = default;
  ~SerialLine() { Close(); }
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // ENODEV for anything but a character device, EBUSY when another holder
  // has it exclusively or locked.
  int Open(const std::string& path);
  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }

  // Any positive rate; the caller chooses which it allows.
  int SetBaud(int32_t baud);
  // Data bits 5-8, stop bits 1 or 2; EINVAL for anything else (the line is
  // left as it was).
  int SetFormat(SerialParity parity, int32_t dataBits, int32_t stopBits);
  int SetDtr(bool on);

  // Writes what the driver takes now; *written is 0 when it takes nothing
  // (its queue is full), which is not a failure.
  int Write(const void* data, size_t size, size_t* written);
  // The bytes waiting in the input queue.
  int Queued(int32_t* count);
  // Reads at most the queued bytes; never waits.
  int Read(void* buffer, size_t capacity, size_t* got);
  // Waits up to ms for input or for stopFd to become readable: 2 stop,
  // 1 input (or a line that hung up), 0 time-out, -1 failure.
  int WaitInput(int stopFd, int ms);

  // Drops the lock and closes; 0 when nothing was open.
  int Close();

private:
  int m_fd = -1;
};

}  // namespace plat
