// Path: a file-system path held in a String, with the join rule every file
// name of the system is built with, comparison that tolerates a trailing
// separator, splitting into parts, and the well-known folders.
//
// Separators: "/" is the separator; "\" in a path that came from a document
// or a script reads as one too. Joins insert "/". Paths compare with case.
#pragma once

#include "core/DT_String.h"

#include <string>

bool IsDirSep(char16_t c);

// Every name a script or document hands to the system (file paths, pipe
// names) crosses here, as UTF-8. A NUL inside the text would end the name
// early at the system call and so name another file: such a name is refused,
// false with DT_ERR_NAME_NUL in the status, and out is left empty.
[[nodiscard]] bool ToNativeName(const String& name, std::string* out);
// The same for a path, with "\" read as "/".
[[nodiscard]] bool ToNativePath(const String& path, std::string* out);

class Path {
public:
  Path() = default;
  Path(const Path& other) = default;
  Path(const String& text) : m_text(text) {}
  Path(const char16_t* text) : m_text(text) {}
  Path& operator=(const Path& other) = default;
  Path& operator=(const String& text);
  Path& operator=(const char16_t* text);

  const String& GetString() const { return m_text; }
  const char16_t* GetWChars() const { return m_text.GetWChars(); }
  bool IsEmpty() const { return m_text.IsEmpty(); }

  // Joins two paths: an empty side gives the other; a right side that starts
  // with "." (alone, or not followed by another ".") is a suffix appended
  // directly, unless the left ends with a separator, where it is a file
  // name; otherwise exactly one separator stands between the two.
  static Path Join(const Path& left, const Path& right);
  Path Combine(const Path& other) const { return Join(*this, other); }
  Path CombineWChars(const char16_t* text) const { return Join(*this, Path(text)); }
  void Append(const Path& other) { *this = Join(*this, other); }
  void AppendWChars(const char16_t* text) { *this = Join(*this, Path(text)); }

  // Equal texts, or equal once one trailing separator is dropped from each
  // side that has one; "/" and "\" count alike.
  bool Equals(const Path& other) const;
  bool EqualsWChars(const char16_t* text) const { return Equals(Path(text)); }

  // The parts: drive ("C:" when the path starts with a letter and a colon),
  // directory with its leading and trailing separators, base name without
  // extension, extension with its dot.
  String GetDrive() const;
  String GetDirectory() const;
  String GetBaseName() const;
  String GetExtension() const;

  // The absolute form: relative to the current folder, "\" read as "/",
  // "." and ".." steps and doubled separators taken out by the text alone
  // (symbolic links are not resolved, so a link's own path stays). A
  // trailing separator is kept.
  static Path GetFullPath(const Path& path);

  // The folder of the running executable, ending with "/".
  static Path ExeDirectory();
  // The current folder followed by "/"; empty when it cannot be read.
  static Path CurrentDirectory();
  // $TMPDIR (or /tmp) ending with "/"; empty with a status error on failure.
  static Path GetTempDirectory();
  // Creates a new empty file "w4XXXXXX.tmp" with a unique name in the folder
  // (the temporary folder when empty) and returns its path; empty (with a
  // status error) when none can be made.
  static Path MakeTempFileName(const Path& directory);

private:
  String m_text;
};
