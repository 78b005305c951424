// sys-ScriptStream: one script type for every byte stream the runtime shows
// to scripts. It holds up to three interfaces of another object (output,
// input, seek), each with an optional owner reference that keeps the object
// alive; members that need a missing interface do nothing and return nothing.
// sys-dout, sys-lout and sys-cout are bound to the process-wide debug, log and
// console streams.
#pragma once

#include "core/DT_Stream.h"
#include "script/DT_ScriptObject.h"
#include "values/DT_DateTime.h"
#include "values/DT_Var.h"

class ScriptStream : public ScriptObject {
  DT_OBJECT(ScriptStream, ScriptObject)
  DT_SCRIPT_TYPE("sys-ScriptStream", ScriptObject)

public:
  ScriptStream();
  ~ScriptStream() override;

  void SetOutput(OutputStream* output, Object* owner);
  void SetInput(InputStream* input, Object* owner);
  void SetSeek(SeekStream* seek, Object* owner);
  OutputStream* GetOutput() const { return m_output; }
  InputStream* GetInput() const { return m_input; }
  SeekStream* GetSeek() const { return m_seek; }
  DateTime& GetTimeStamp() { return m_timeStamp; }

  // Writes each value's text, one blank between values; CR LF after them
  // with lineEnd.
  void Print(const Var& values, bool lineEnd);
  // No value when there is no output.
  void WriteByte(int32_t byte, Var& result);
  void ReadByte(Var& result);
  // The whole stream from its start as 8-bit text; the position is 0 after.
  void ReadAll(Var& result);
  void ReadBinary(uint32_t length, Var& result);
  void ReadLine(Var& result);
  void IsEOS(Var& result);
  void GetLength(Var& result);
  void GetPosition(Var& result);
  void SetPosition(uint32_t position);

private:
  OutputStream* m_output = nullptr;
  InputStream* m_input = nullptr;
  SeekStream* m_seek = nullptr;
  DateTime m_timeStamp;
  Ref<Object> m_outputOwner, m_inputOwner, m_seekOwner;
};

class ScriptDOUT : public ScriptStream {
  DT_OBJECT(ScriptDOUT, ScriptStream)
  DT_SCRIPT_TYPE("sys-dout", ScriptStream)
public:
  ScriptDOUT();
};

class ScriptLOUT : public ScriptStream {
  DT_OBJECT(ScriptLOUT, ScriptStream)
  DT_SCRIPT_TYPE("sys-lout", ScriptStream)
public:
  ScriptLOUT();
};

class ScriptCOUT : public ScriptStream {
  DT_OBJECT(ScriptCOUT, ScriptStream)
  DT_SCRIPT_TYPE("sys-cout", ScriptStream)
public:
  ScriptCOUT();
};
