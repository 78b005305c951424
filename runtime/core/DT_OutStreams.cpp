// The standard streams.
#include "core/DT_OutStreams.h"
#include "core/DT_String.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace {

// Writes all bytes to a descriptor; false when the descriptor refuses them.
bool WriteFd(int fd, const char* data, size_t n) {
  // A write may take only part of the data, so the loop goes on from the first byte not yet
  // written. With n 0 it makes no system call and returns true.
  while (n) {
    ssize_t w = ::write(fd, data, n);
    // A signal interrupted the call before it wrote anything; the same bytes are tried again.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= size_t(w);
  }
  return true;
}

// UTF-16 bytes as UTF-8 (a trailing odd byte is dropped).
StringA Utf16BytesToUtf8(const void* data, int bytes) {
  return String(static_cast<const char16_t*>(data), bytes / 2).ToUtf8();
}

class NullOutput : public OutputStream {
public:
  int Write(const void*, int bytes) override { return bytes; }
};

class NullInput : public InputStream {
public:
  int Read(void*, int) override { return 0; }
};

class NullSeek : public SeekStream {
public:
  int GetPosition() override { return 0; }
  int Seek(int, int) override { return 0; }
};

// The (hook, user data) pair of a stream, guarded so that a write never sees
// half of a replacement.
class StreamHook {
public:
  // Removing the hook also drops its user data, so no stale pointer stays behind.
  void Set(DebugStreamHook hook, void* userData) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_hook = hook;
    m_userData = hook ? userData : nullptr;
  }
  void Call(const void* data, int bytes) {
    DebugStreamHook hook;
    void* userData;
    {
      // The pair is copied under the lock and called after it is released, so a hook may write to
      // the same stream or replace itself without deadlock. A call already under way can therefore
      // still use the old pair after Set returns.
      std::lock_guard<std::mutex> guard(m_lock);
      hook = m_hook;
      userData = m_userData;
    }
    if (hook) hook(userData, static_cast<const char16_t*>(data), bytes);
  }

private:
  std::mutex m_lock;
  DebugStreamHook m_hook = nullptr;
  void* m_userData = nullptr;
};

class Debug : public OutputStream {
public:
  // Write reads its bytes as char16_t, so the stream has to be in native-order UTF-16 mode.
  Debug() { SetOutputMode(StreamNativeOrder | StreamTextUtf16); }

  int Write(const void* data, int bytes) override {
    if (bytes <= 0) return 0;
    StringA text = Utf16BytesToUtf8(data, bytes);
    // The result is ignored: the hook still gets the text and the caller still sees a full write
    // when standard error refuses it.
    WriteFd(2, text.GetChars(), size_t(text.Length()));
    m_hook.Call(data, bytes);
    return bytes;
  }

  StreamHook m_hook;
};

class Console : public OutputStream {
public:
  Console() { SetOutputMode(StreamNativeOrder | StreamTextUtf16); }

  int Write(const void* data, int bytes) override {
    if (bytes <= 0) return 0;
    StringA text = Utf16BytesToUtf8(data, bytes);
    // The hook runs even if this write fails; only the returned count shows the failure. For 5
    // bytes, two units are written, the hook gets 4 and 4 is returned, or 0 on failure.
    const bool written = WriteFd(1, text.GetChars(), size_t(text.Length()));
    m_hook.Call(data, bytes & ~1);
    return written ? bytes & ~1 : 0;
  }

  StreamHook m_hook;
};

class Log : public OutputStream {
public:
  int Write(const void* data, int bytes) override {
    // Loaded once, so the null test and the call use the same pointer even if the target is
    // swapped in between. The acquire pairs with the release in SetTarget, making the target's
    // earlier setup visible here.
    OutputStream* target = m_target.load(std::memory_order_acquire);
    return target ? target->Write(data, bytes) : bytes;
  }
  int PrintLine(const char16_t* text, int length) override {
    OutputStream* target = m_target.load(std::memory_order_acquire);
    return target ? target->PrintLine(text, length) : NullOutputStream().PrintLine(text, length);
  }
  void SetTarget(OutputStream* target) { m_target.store(target, std::memory_order_release); }

private:
  std::atomic<OutputStream*> m_target{nullptr};
};

Debug& TheDebug() {
  // Built on first use, which C++ makes thread-safe, so other static initialisers can already
  // write to it.
  static Debug stream;
  return stream;
}

Console& TheConsole() {
  static Console stream;
  return stream;
}

Log& TheLog() {
  static Log stream;
  return stream;
}

}  // namespace

OutputStream& NullOutputStream() {
  static NullOutput stream;
  return stream;
}

InputStream& NullInputStream() {
  static NullInput stream;
  return stream;
}

SeekStream& NullSeekStream() {
  static NullSeek stream;
  return stream;
}

OutputStream& DebugStream() { return TheDebug(); }
void SetDebugStreamHook(DebugStreamHook hook, void* userData) { TheDebug().m_hook.Set(hook, userData); }

OutputStream& ConsoleStream() { return TheConsole(); }
void SetConsoleStreamHook(DebugStreamHook hook, void* userData) { TheConsole().m_hook.Set(hook, userData); }

OutputStream& LogStream() { return TheLog(); }
void SetLogStreamTarget(OutputStream* target) { TheLog().SetTarget(target); }
