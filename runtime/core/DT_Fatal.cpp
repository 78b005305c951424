// The fatal-error path and the message boxes.
//
// The fatal path must work when the heap is gone (it is the end of a heap
// used after shutdown), so it formats into fixed buffers and never allocates.
#include "core/DT_Fatal.h"
#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "core/DT_Trace.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/Utf8.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

AppHostHooks g_hooks;
std::atomic<int> g_inFatal{0};

// UTF-8 for the trace file and the message box, without the heap.
void ToUtf8(const char16_t* text, char* out, size_t cap) {
  size_t units = 0;
  while (text && text[units]) ++units;
  out[text ? plat::EncodeUtf8(text, units, out, cap - 1, plat::Utf8Bad::Replace) : 0] = 0;
}

// "DT_Ref" from "/src/runtime/DT_Ref.h" or from "DT_Ref".
void SourceName(const char16_t* source, char* out, size_t cap) {
  char path[512];
  ToUtf8(source, path, sizeof path);
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  std::snprintf(out, cap, "%s", base);
  if (char* dot = std::strrchr(out, '.')) *dot = 0;
}

}  // namespace

void ProcessExit(int code) { _exit(code); }

void AssertFailed(const char16_t* message, const char16_t* expression, const char16_t* source, int line) {
  if (g_inFatal.fetch_add(1) != 0) {
    // A failure inside the fatal path itself: no second record or box.
    static const char text[] = "Morvane: fatal error while handling a fatal error\n";
    (void)!write(2, text, sizeof text - 1);
    ProcessExit(1);
  }
  // The trace file is UTF-8, like every text the process writes out.
  char msg[1024], expr[1024], file[512];
  ToUtf8(message, msg, sizeof msg);
  ToUtf8(expression, expr, sizeof expr);
  SourceName(source, file, sizeof file);
  TraceAssertion(msg, expr, file, line);
  // The same line on the standard error stream, for consoles and test logs.
  char record[2600];
  int n = std::snprintf(record, sizeof record, "Assertion Failure: (%s line %d) %s, '%s'\n", file, line, msg, expr);
  if (n > 0) (void)!write(2, record, size_t(n) < sizeof record ? size_t(n) : sizeof record - 1);

  char box[4096];
  std::snprintf(box, sizeof box,
                "A unexpected error has occurred and this application must exit.\n\nCause: %s\n\n"
                "The details for this error have been stored at:\n%s\n\n"
                "To help prevent this problem from occurring again it is recommended that you\n"
                "email the above file to %s for analysis and feedback.",
                msg, GetTraceFilePath(), kSupportAddress);
  plat::ShowMessageBox(nullptr, box, "Morvane Critical Error", plat::MbIconError | plat::MbOk | plat::MbTaskModal | plat::MbSetForeground);
  ProcessExit(1);
}

void AssertFailedGeneral(const char16_t* expression, const char16_t* source, int line) {
  AssertFailed(u"General Failure", expression, source, line);
}

void SetAppHostHooks(const AppHostHooks& hooks) { g_hooks = hooks; }
const AppHostHooks& GetAppHostHooks() { return g_hooks; }

int PlatformMessageBox(const String& text, const String& caption, int icon, int buttons, Object* owner) {
  uint32_t flags = plat::MbTaskModal | plat::MbSetForeground;
  switch (icon) {
    case MbkError: flags |= plat::MbIconError; break;
    case MbkWarning: flags |= plat::MbIconWarning; break;
    case MbkQuestion: flags |= plat::MbIconQuestion; break;
    case MbkInformation: flags |= plat::MbIconInformation; break;
    default: break;
  }
  switch (buttons) {
    case MbkOkCancel: flags |= plat::MbOkCancel; break;
    case MbkYesNo: flags |= plat::MbYesNo; break;
    case MbkYesNoCancel: flags |= plat::MbYesNoCancel; break;
    case MbkAbortRetryIgnore: flags |= plat::MbAbortRetryIgnore; break;
    default: flags |= plat::MbOk; break;
  }
  void* window = g_hooks.dialogOwner ? g_hooks.dialogOwner(owner) : nullptr;
  StringA textUtf8 = text.ToUtf8(), captionUtf8 = caption.ToUtf8();
  int answer = plat::ShowMessageBox(window, textUtf8.GetChars(), captionUtf8.GetChars(), flags);
  switch (answer) {
    case plat::IdCancel: return MbaCancel;
    case plat::IdYes: return MbaYes;
    case plat::IdNo: return MbaNo;
    case plat::IdIgnore: return MbaIgnore;
    case plat::IdAbort: return MbaAbort;
    case plat::IdRetry: return MbaRetry;
    default: return MbaOk;
  }
}

int ShowMessageBox(const String& text, int icon, int buttons, Object* owner) {
  static const char16_t* const kWords[] = {u"Error", u"Warning", u"Question", u"Information"};
  const char16_t* word = (icon >= 0 && icon <= 3) ? kWords[icon] : u"";
  String caption;
  String name;
  if (g_hooks.getAppName && g_hooks.getAppName(name)) caption.Format(u"%s %s", name.GetWChars(), word);
  else caption = word;
  caption.Truncate(1023);
  return PlatformMessageBox(text, caption, icon, buttons, owner);
}
