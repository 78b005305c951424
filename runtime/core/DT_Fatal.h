// Fatal errors and message boxes.
//
// Conditions the runtime does not survive (a failed assertion, an empty Ref
// used, the heap used after shutdown) end the process one way: a record is
// appended to the trace file, a critical-error message box says where it is,
// and the process exits with code 1 without any clean-up.
#pragma once

#include <cstdint>

class Object;
class String;

// Ends the process: trace record, critical-error box, exit code 1. The source
// is given by its name ("DT_Ref") or its path (the directory and extension are
// dropped); the expression is the text of the condition that failed.
[[noreturn]] void AssertFailed(const char16_t* message, const char16_t* expression, const char16_t* source, int line);
[[noreturn]] void AssertFailedGeneral(const char16_t* expression, const char16_t* source, int line);

// Ends the process at once with the exit code, without any clean-up.
[[noreturn]] void ProcessExit(int code);

#define DT_ASSERT(cond) \
  ((cond) ? (void)0 : AssertFailedGeneral(u"" #cond, u"" __FILE__, __LINE__))
#define DT_ASSERT_MSG(cond, message) \
  ((cond) ? (void)0 : AssertFailed(u"" message, u"" #cond, u"" __FILE__, __LINE__))

// Icon kinds and button sets of the message boxes.
enum MessageBoxIcon : int { MbkError = 0, MbkWarning = 1, MbkQuestion = 2, MbkInformation = 3, MbkNone = -1 };
enum MessageBoxButtons : int { MbkOk = 0, MbkOkCancel = 1, MbkYesNo = 2, MbkYesNoCancel = 3, MbkAbortRetryIgnore = 4 };
// Answers: Cancel 1, Yes 2, No 3, Ignore 4, Abort 5, Retry 6, OK (or anything else) 0.
enum MessageBoxAnswerCode : int {
  MbaOk = 0, MbaCancel = 1, MbaYes = 2, MbaNo = 3, MbaIgnore = 4, MbaAbort = 5, MbaRetry = 6,
};

// Shows a task-modal box. Icon kinds other than 0..3 show no icon; button
// sets other than 1..4 show OK alone. The owner is the given object's window
// when it is a form, else the dialog-owner form when the window layer has one.
int PlatformMessageBox(const String& text, const String& caption, int icon, int buttons, Object* owner = nullptr);
// PlatformMessageBox with the application caption: the application's name, a
// blank and the word of the icon kind ("Error", "Warning", "Question",
// "Information"), or the word alone when no application object exists.
int ShowMessageBox(const String& text, int icon, int buttons, Object* owner = nullptr);

// What the core asks of the application host and the window layer, which
// stand above it and install these at start-up. Any entry may stay null.
struct AppHostHooks {
  bool (*isExiting)() = nullptr;                         // an exit has been requested
  void (*requestExit)(int code, bool immediate) = nullptr;
  bool (*getAppName)(String& name) = nullptr;            // false when no application object exists
  void* (*dialogOwner)(Object* owner) = nullptr;         // the owner window for a message box
  void (*notifyStatusWindow)(bool changed) = nullptr;    // progress or waiting change of this thread
};
void SetAppHostHooks(const AppHostHooks& hooks);
const AppHostHooks& GetAppHostHooks();
