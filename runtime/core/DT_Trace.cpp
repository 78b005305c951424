// The trace file.
//
// Everything below the "signal-safe" line may run inside the crash handler:
// it uses only system calls that are async-signal-safe (open, read, write,
// lseek, flock, fstat, fsync, close, clock_gettime), formats numbers by hand
// and keeps its state in static buffers. The module list walks
// dl_iterate_phdr and the stack uses backtrace(), both prepared at install.
#include "core/DT_Trace.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kRuntimeVersion = "1.0.0.33";
constexpr const char* kBuildDate = __DATE__ " " __TIME__;
constexpr const char* kFileName = "morvane_trace.xml";
constexpr const char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MorvaneTrace>";
constexpr const char kClosing[] = "</MorvaneTrace>";
constexpr int kClosingLength = sizeof kClosing - 1;  // 15
constexpr int kMaxModules = 1000;
constexpr int kMaxFrames = 50;

char g_path[4096];
char g_exePath[4096];
volatile sig_atomic_t g_pathReady = 0;
long g_gmtOffset = 0;  // seconds east of UTC, taken outside the handler
int g_fd = -1;
volatile sig_atomic_t g_stackGuard = 0;

// --- Small formatting without the heap ----------------------------------------------

class Line {
public:
  Line& Add(const char* s) {
    while (s && *s && m_n + 1 < sizeof m_buf) m_buf[m_n++] = *s++;
    m_buf[m_n] = 0;
    return *this;
  }
  // Escaped for XML text and attribute values; bytes that are not UTF-8
  // (a path from the file system can hold any) become '?'.
  Line& AddEscaped(const char* s) {
    for (; s && *s; ++s) {
      auto c = static_cast<unsigned char>(*s);
      if (c >= 0x80) {
        int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        bool ok = extra > 0;
        for (int k = 1; ok && k <= extra; ++k) ok = (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
        if (!ok) {
          AddChar('?');
          continue;
        }
        for (int k = 0; k <= extra; ++k) AddChar(s[k]);
        s += extra;
        continue;
      }
      switch (*s) {
        case '<': Add("&lt;"); break;
        case '>': Add("&gt;"); break;
        case '&': Add("&amp;"); break;
        case '"': Add("&quot;"); break;
        case '\'': Add("&apos;"); break;
        default:
          // Control characters other than tab and line ends are not allowed in XML.
          if ((unsigned char)*s < 0x20 && *s != '\t' && *s != '\n' && *s != '\r') Add("?");
          else AddChar(*s);
      }
    }
    return *this;
  }
  Line& AddChar(char c) {
    if (m_n + 1 < sizeof m_buf) m_buf[m_n++] = c;
    m_buf[m_n] = 0;
    return *this;
  }
  Line& AddDec(long long v, int minDigits = 1) {
    char tmp[24];
    int n = 0;
    bool neg = v < 0;
    unsigned long long u = neg ? 0ULL - (unsigned long long)v : (unsigned long long)v;
    do {
      tmp[n++] = char('0' + u % 10);
      u /= 10;
    } while (u);
    while (n < minDigits) tmp[n++] = '0';
    if (neg) AddChar('-');
    while (n) AddChar(tmp[--n]);
    return *this;
  }
  Line& AddHex(unsigned long long v, int minDigits = 8) {
    char tmp[24];
    int n = 0;
    do {
      tmp[n++] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v);
    while (n < minDigits) tmp[n++] = '0';
    while (n) AddChar(tmp[--n]);
    return *this;
  }
  const char* Text() const { return m_buf; }

private:
  char m_buf[8192];
  size_t m_n = 0;
};

void WriteAll(int fd, const char* data, size_t n) {
  while (n) {
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    data += w;
    n -= size_t(w);
  }
}

void CopyText(char* out, size_t cap, const char* a, const char* b = "", const char* c = "") {
  size_t n = 0;
  for (const char* s : {a, b, c})
    for (; s && *s && n + 1 < cap; ++s) out[n++] = *s;
  out[n] = 0;
}

// Creates one directory level; an existing one is no failure.
bool MakeDir(const char* path) { return mkdir(path, 0700) == 0 || errno == EEXIST; }

// $XDG_STATE_HOME/morvane (~/.local/state/morvane), a private folder: the
// trace holds what the process was doing. Only when no state folder can be
// made does it go beside the executable, when that folder is writable.
void ComputePath() {
  if (g_pathReady) return;
  ssize_t n = readlink("/proc/self/exe", g_exePath, sizeof g_exePath - 1);
  g_exePath[n > 0 ? n : 0] = 0;
  g_path[0] = 0;
  char state[4096];
  const char* xdg = getenv("XDG_STATE_HOME");
  const char* home = getenv("HOME");
  if (xdg && *xdg == '/') {
    CopyText(state, sizeof state, xdg);
  } else if (home && *home) {
    char local[4096];
    CopyText(local, sizeof local, home, "/.local");
    MakeDir(local);
    CopyText(state, sizeof state, local, "/state");
  } else {
    state[0] = 0;
  }
  if (state[0] && MakeDir(state)) {
    char folder[4096];
    CopyText(folder, sizeof folder, state, "/morvane");
    if (MakeDir(folder)) CopyText(g_path, sizeof g_path, folder, "/", kFileName);
  }
  if (!g_path[0]) {
    char dir[4096];
    CopyText(dir, sizeof dir, g_exePath);
    if (char* slash = std::strrchr(dir, '/')) *slash = 0;
    else CopyText(dir, sizeof dir, ".");
    CopyText(g_path, sizeof g_path, dir, "/", kFileName);
  }
  g_pathReady = 1;
}

void TakeTimeZone() {
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local)) g_gmtOffset = local.tm_gmtoff;
}

// "Dec 13, 2026 14:05:09" of the local time.
void AddDate(Line& line) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  long long t = (long long)ts.tv_sec + g_gmtOffset;
  long long days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  long long secs = t - days * 86400;
  // Civil date from days since 1970-01-01.
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long day = doy - (153 * mp + 2) / 5 + 1;
  long long month = mp < 10 ? mp + 3 : mp - 9;
  long long year = yoe + era * 400 + (month <= 2);
  line.Add(kMonths[month - 1]).AddChar(' ').AddDec(day).Add(", ").AddDec(year).AddChar(' ');
  line.AddDec(secs / 3600, 2).AddChar(':').AddDec(secs / 60 % 60, 2).AddChar(':').AddDec(secs % 60, 2);
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

int g_modulesWritten = 0;

int ModuleCallback(struct dl_phdr_info* info, size_t, void*) {
  if (g_modulesWritten >= kMaxModules) return 1;
  const char* path = (info->dlpi_name && *info->dlpi_name) ? info->dlpi_name : g_exePath;
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    if (ph.p_vaddr < low) low = ph.p_vaddr;
    if (ph.p_vaddr + ph.p_memsz > high) high = ph.p_vaddr + ph.p_memsz;
  }
  if (low == UINTPTR_MAX) low = high = 0;
  Line line;
  line.Add("      <Module Name=\"").AddEscaped(BaseName(path)).Add("\" Path=\"").AddEscaped(path);
  line.Add("\" Base=\"").AddHex(info->dlpi_addr + low).Add("\" Size=\"").AddDec((long long)(high - low)).Add("\"/>\r\n");
  TraceWrite(line.Text());
  g_modulesWritten++;
  return 0;
}

// --- The crash handler ----------------------------------------------------------------

struct ExceptionName {
  uint32_t code;
  const char* name;
};

// The exception code and name that stand for a signal.
ExceptionName NameSignal(int sig, int code) {
  switch (sig) {
    case SIGSEGV: return {0xC0000005u, "EXCEPTION_ACCESS_VIOLATION"};
    case SIGILL:
      return code == ILL_PRVOPC || code == ILL_PRVREG ? ExceptionName{0xC0000096u, "EXCEPTION_PRIV_INSTRUCTION"}
                                                     : ExceptionName{0xC000001Du, "EXCEPTION_ILLEGAL_INSTRUCTION"};
    case SIGBUS:
      return code == BUS_ADRALN ? ExceptionName{0x80000002u, "EXCEPTION_DATATYPE_MISALIGNMENT"}
                                : ExceptionName{0xC0000006u, "EXCEPTION_IN_PAGE_ERROR"};
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return {0xC0000094u, "EXCEPTION_INT_DIVIDE_BY_ZERO"};
        case FPE_INTOVF: return {0xC0000095u, "EXCEPTION_INT_OVERFLOW"};
        case FPE_FLTDIV: return {0xC000008Eu, "EXCEPTION_FLT_DIVIDE_BY_ZERO"};
        case FPE_FLTOVF: return {0xC0000091u, "EXCEPTION_FLT_OVERFLOW"};
        case FPE_FLTUND: return {0xC0000093u, "EXCEPTION_FLT_UNDERFLOW"};
        case FPE_FLTRES: return {0xC000008Fu, "EXCEPTION_FLT_INEXACT_RESULT"};
        case FPE_FLTINV: return {0xC0000090u, "EXCEPTION_FLT_INVALID_OPERATION"};
        case FPE_FLTSUB: return {0xC000008Cu, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"};
        default: return {0xC0000090u, "EXCEPTION_FLT_INVALID_OPERATION"};
      }
    default: return {0x40000015u, "(unknown)"};  // SIGABRT: the process aborted itself
  }
}

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
volatile sig_atomic_t g_inHandler = 0;

void CrashHandler(int sig, siginfo_t* info, void*) {
  if (!g_inHandler) {
    g_inHandler = 1;
    ExceptionName ex = NameSignal(sig, info ? info->si_code : 0);
    Line event;
    event.Add("Exception ").AddHex(ex.code).AddChar(' ').Add(ex.name).Add(" (flags: ")
        .AddHex(uint32_t(info ? info->si_code : 0)).Add(")");
    if (BeginTraceRecord(event.Text())) {
      WriteTraceStack();
      EndTraceRecord();
    }
    // The window system cannot be entered from here: the critical-error text
    // goes to the standard error stream.
    Line box;
    box.Add("Morvane Critical Error\nA unexpected error has occurred and this application must exit.\n\nCause: ")
        .Add(event.Text())
        .Add("\n\nThe details for this error have been stored at:\n")
        .Add(g_path)
        .Add("\n\nTo help prevent this problem from occurring again it is recommended that you\nemail the above file to ")
        .Add(kSupportAddress)
        .Add(" for analysis and feedback.\n");
    WriteAll(2, box.Text(), std::strlen(box.Text()));
  }
  // End as killed by the signal: default action, then raise it again (it is
  // delivered when the handler returns).
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

}  // namespace

void InstallExceptionFilter() {
  ComputePath();
  TakeTimeZone();
  // backtrace() loads the unwinder on first use: do that now, not in a handler.
  // Asked for no frames it loads it and walks none, so the start reads none
  // of the program's unwind tables (every page of them read stays resident).
  void* warm[1];
  backtrace(warm, 0);

  static char altStack[64 * 1024];
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = &CrashHandler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}

const char* GetTraceFilePath() {
  ComputePath();
  return g_path;
}

void TraceAssertion(const char* message, const char* expression, const char* source, int line) {
  ComputePath();
  TakeTimeZone();
  Line event;
  event.Add("Assertion Failure: (").Add(source).Add(" line ").AddDec(line).Add(") ").Add(message).Add(", '")
      .Add(expression).Add("'");
  if (!BeginTraceRecord(event.Text())) return;
  WriteTraceStack();
  EndTraceRecord();
}

// --- Signal-safe record writing --------------------------------------------------

void TraceWrite(const char* text) {
  if (g_fd < 0 || !text) return;
  WriteAll(g_fd, text, std::strlen(text));
}

bool OpenTraceFile() {
  ComputePath();
  int fd = open(g_path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // One writer at a time, also across processes.
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return false;
    }
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  g_fd = fd;
  if (st.st_size == 0) {
    TraceWrite(kHeader);
    return true;
  }
  // Write the new record over the closing tag, which the record writes again.
  char tail[kClosingLength];
  if (st.st_size >= kClosingLength && pread(fd, tail, kClosingLength, st.st_size - kClosingLength) == kClosingLength &&
      std::memcmp(tail, kClosing, kClosingLength) == 0)
    lseek(fd, st.st_size - kClosingLength, SEEK_SET);
  else
    lseek(fd, 0, SEEK_END);
  return true;
}

bool BeginTraceRecord(const char* event) {
  if (!OpenTraceFile()) return false;
  Line line;
  line.Add("\r\n   <TraceRecord>\r\n      <RuntimeVersion>").Add(kRuntimeVersion).Add("</RuntimeVersion>\r\n");
  line.Add("      <RuntimeBuildDate>").AddEscaped(kBuildDate).Add("</RuntimeBuildDate>\r\n      <Date>");
  AddDate(line);
  line.Add("</Date>\r\n      <Event>").AddEscaped(event).Add("</Event>\r\n");
  TraceWrite(line.Text());
  WriteTraceModules();
  return true;
}

void WriteTraceModules() {
  g_modulesWritten = 0;
  dl_iterate_phdr(&ModuleCallback, nullptr);
}

void WriteTraceStack() {
  if (g_stackGuard) return;
  g_stackGuard = 1;
  TraceWrite("      <StackTrace>\n");
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  for (int i = 0; i < count; ++i) {
    Line line;
    line.Add("         <Call address=\"").AddHex(reinterpret_cast<uintptr_t>(frames[i])).Add("\"/>\r\n");
    TraceWrite(line.Text());
  }
  TraceWrite("      </StackTrace>\r\n");
  g_stackGuard = 0;
}

void EndTraceRecord() {
  TraceWrite("   </TraceRecord>\r\n");
  TraceWrite(kClosing);
  if (g_fd >= 0) {
    fsync(g_fd);
    close(g_fd);  // also releases the lock
  }
  g_fd = -1;
}
