// rsc-Attachment: a file of the developer's machine compiled into the
// application (4-byte big-endian file time, then the bytes) and read at run
// time as a read-only stream over the node's compiled data.
#pragma once

#include "host/DT_ScriptStream.h"
#include "values/DT_Buffer.h"

class CompileDataStream;

// The node's attribute as a path: macros expanded against the node, "\"
// read as a separator.
String ExpandNodePath(NodeId* node, const char16_t* attribute);
// Whether compiled data of the file is out of date: the file is missing or
// newer than the compiled time.
bool IsCompiledFileStale(const String& path, const Var& compiledTime);

class AttachmentStream : public ScriptStream {
  DT_OBJECT(AttachmentStream, ScriptStream)

public:
  // Lays the stream over data (which must hold at least 4 bytes), keeping the
  // owner of the bytes alive.
  AttachmentStream(CompileDataStream* data);
  ~AttachmentStream() override;

private:
  Ref<CompileDataStream> m_data;
  Ref<Buffer> m_buffer;
};

class Attachment : public ScriptObject {
  DT_OBJECT(Attachment, ScriptObject)
  DT_SCRIPT_TYPE("rsc-Attachment", ScriptObject)

public:
  // The same stream for every request; null when the node has no compiled data.
  Ref<AttachmentStream> GetStream();
  String GetPath();

  // The compile hooks: writes the node's file as compiled data; whether the
  // compiled data is older than the file (or the file is gone).
  static void Compile(NodeId* node, OutputStream* out);
  static bool NeedsCompile(NodeId* node, const Var& compiledTime);

private:
  Ref<AttachmentStream> m_stream;
};
