// The trace file: one XML record per fatal event (a failed assertion or a
// crash signal), appended to "morvane_trace.xml" beside the executable, or
// under $XDG_STATE_HOME/morvane when that folder is not writable.
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <MorvaneTrace>
//      <TraceRecord> RuntimeVersion, RuntimeBuildDate, Date, Event,
//                    Module* (Name, Path, Base, Size), StackTrace (Call*)
//      </TraceRecord>
//   </MorvaneTrace>
//
// Every record rewrites the closing tag, so a completed file is always well
// formed. Writers take an exclusive lock on the file, so processes that fail
// at once do not mix their records. Everything that runs in the crash handler
// is async-signal-safe: no heap, no stdio, texts formatted by hand.
#pragma once

// The maker's support address named in the critical-error message.
inline constexpr const char* kSupportAddress = "support@morvane.example";

// Installs the handler of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an
// alternate stack of the calling thread, and computes the trace path. Called
// first thing at start-up.
void InstallExceptionFilter();

// Writes one complete record for an assertion failure (texts UTF-8).
void TraceAssertion(const char* message, const char* expression, const char* source, int line);

// The trace file's path (computed on first use).
const char* GetTraceFilePath();

// The steps of one record, for the crash handler and for tests.
bool OpenTraceFile();
bool BeginTraceRecord(const char* event);
void WriteTraceModules();
void WriteTraceStack();
void EndTraceRecord();
void TraceWrite(const char* text);
