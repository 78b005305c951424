// Path joining, comparison, splitting and the well-known folders.
#include "system/DT_Path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/DT_Status.h"
#include "system/DT_SysError.h"

namespace {

// Passing the length keeps zero units inside the text, which a plain pointer copy would stop at.
std::u16string Units(const String& s) { return std::u16string(s.GetWChars(), (size_t)s.Length()); }

String Make(const std::u16string& s) { return String(s.c_str(), (int)s.size()); }

// Offsets of the parts: [0, drive) drive, [drive, dirEnd) directory,
// [dirEnd, extStart) base name, [extStart, end) extension.
struct Split {
  size_t drive = 0, dirEnd = 0, extStart = 0;
};

// "C:\data\app.tar.gz" gives drive 2, dirEnd 8 and extStart 15: the base name is "app.tar" and the
// extension ".gz". A part that is absent becomes an empty range, so the getters need no special
// cases.
Split SplitUnits(const std::u16string& s) {
  Split p;
  if (s.size() >= 2 && s[1] == u':' &&
      ((s[0] >= u'A' && s[0] <= u'Z') || (s[0] >= u'a' && s[0] <= u'z')))
    p.drive = 2;
  p.dirEnd = p.drive;
  for (size_t i = p.drive; i < s.size(); i++)
    if (IsDirSep(s[i]))
      p.dirEnd = i + 1;
  p.extStart = s.size();
  // The search runs backwards and ends at dirEnd, so a dot in a folder name is not taken for an
  // extension. A name such as ".profile" is all extension, with an empty base name.
  for (size_t i = s.size(); i-- > p.dirEnd;) {
    if (s[i] == u'.') {
      p.extStart = i;
      break;
    }
  }
  return p;
}

}  // namespace

bool IsDirSep(char16_t c) { return c == u'/' || c == u'\\'; }

// With the current folder "/home/a/", the path "../b/./c/" becomes "/home/a//../b/./c/"; ".."
// removes "a", the empty and "." steps are skipped, and the result is "/home/b/c/".
Path Path::GetFullPath(const Path& path) {
  std::u16string in = Units(path.GetString());
  if (in.empty() || !IsDirSep(in[0])) {
    std::u16string cwd = Units(CurrentDirectory().GetString());
    in = cwd + u"/" + in;
  }
  // The text holds at least one separator by now, so back() is valid even for an empty argument.
  bool trailing = IsDirSep(in.back());
  std::vector<std::u16string> steps;
  size_t start = 0;
  while (start <= in.size()) {
    size_t end = start;
    while (end < in.size() && !IsDirSep(in[end]))
      ++end;
    std::u16string step = in.substr(start, end - start);
    if (step == u"..") {
      // A ".." at the root has nothing to remove and is dropped: "/../a" gives "/a".
      if (!steps.empty())
        steps.pop_back();
    } else if (!step.empty() && step != u".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  std::u16string out;
  for (const std::u16string& step : steps)
    out += u"/" + step;
  // With no steps left the result is the root, which must still be written as "/".
  if (out.empty() || trailing)
    out += u"/";
  return Path(Make(out));
}

Path& Path::operator=(const String& text) {
  m_text = text;
  return *this;
}

Path& Path::operator=(const char16_t* text) {
  m_text = String(text);
  return *this;
}

Path Path::Join(const Path& left, const Path& right) {
  if (left.IsEmpty())
    return right;
  if (right.IsEmpty())
    return left;
  std::u16string l = Units(left.m_text), r = Units(right.m_text);
  bool leftSep = IsDirSep(l.back());
  bool rightSep = IsDirSep(r.front());
  // "app" with ".xml" gives "app.xml", while "app" with "../x" gives "app/../x", since ".." is a
  // step and not a suffix. Both sides are known to be non-empty here, so r[0] exists.
  bool suffix = r[0] == u'.' && (r.size() == 1 || r[1] != u'.');
  // A suffix after a separator can only be a file name such as ".profile":
  // it is joined like one rather than treated as an error.
  if (suffix && !leftSep)
    return Path(Make(l + r));
  // When both sides bring a separator the left one goes and the right one stays as it was written.
  if (leftSep && rightSep)
    l.pop_back();
  else if (!leftSep && !rightSep)
    l += u'/';
  return Path(Make(l + r));
}

bool Path::Equals(const Path& other) const {
  std::u16string a = Units(m_text), b = Units(other.m_text);
  auto same = [](const std::u16string& x, const std::u16string& y) {
    if (x.size() != y.size())
      return false;
    for (size_t i = 0; i < x.size(); i++)
      if (x[i] != y[i] && !(IsDirSep(x[i]) && IsDirSep(y[i])))
        return false;
    return true;
  };
  if (same(a, b))
    return true;
  // Without this an empty path would equal "/" after trimming, and back() would be called on an
  // empty string.
  if (a.empty() || b.empty())
    return false;
  bool trimmed = false;
  if (IsDirSep(a.back())) {
    a.pop_back();
    trimmed = true;
  }
  if (IsDirSep(b.back())) {
    b.pop_back();
    trimmed = true;
  }
  // One separator at most is dropped per side, so "a/" equals "a" but "a//" does not. If nothing
  // was trimmed, the first comparison has already given the answer.
  return trimmed && same(a, b);
}

String Path::GetDrive() const {
  std::u16string s = Units(m_text);
  return Make(s.substr(0, SplitUnits(s).drive));
}

String Path::GetDirectory() const {
  std::u16string s = Units(m_text);
  Split p = SplitUnits(s);
  return Make(s.substr(p.drive, p.dirEnd - p.drive));
}

String Path::GetBaseName() const {
  std::u16string s = Units(m_text);
  Split p = SplitUnits(s);
  return Make(s.substr(p.dirEnd, p.extStart - p.dirEnd));
}

String Path::GetExtension() const {
  std::u16string s = Units(m_text);
  return Make(s.substr(SplitUnits(s).extStart));
}

Path Path::ExeDirectory() {
  char buf[PATH_MAX];
  // One byte is held back because readlink does not terminate what it writes.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return Path();
  buf[n] = 0;
  std::string exe(buf);
  size_t slash = exe.rfind('/');
  return Path(String::FromUtf8(exe.substr(0, slash + 1).c_str()));
}

Path Path::CurrentDirectory() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf))
    return Path();
  std::string dir(buf);
  if (dir.empty() || dir.back() != '/')
    dir += '/';
  return Path(String::FromUtf8(dir.c_str()));
}

Path Path::GetTempDirectory() {
  const char* tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also keeps dir non-empty for back() below.
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  if (dir.size() >= PATH_MAX) {
    ReportErrorCode(u"GetTempPathW", ErrnoToSystemCode(ENAMETOOLONG));
    return Path();
  }
  if (dir.back() != '/')
    dir += '/';
  return Path(String::FromUtf8(dir.c_str()));
}

Path Path::MakeTempFileName(const Path& directory) {
  Path dir = directory.IsEmpty() ? GetTempDirectory() : directory;
  if (dir.IsEmpty())
    return Path();
  StringA utf8 = Join(dir, Path(u"w4XXXXXX.tmp")).GetString().ToUtf8();
  // mkstemps writes the chosen letters over the six X's, so it needs a writable copy of the name.
  // Its second argument is the length of ".tmp", the part after the X's that must stay unchanged.
  std::string name(utf8.GetChars(), (size_t)utf8.Length());
  int fd = mkstemps(name.data(), 4);
  if (fd < 0) {
    ReportErrorCode(u"GetTempFileNameW", ErrnoToSystemCode(errno));
    return Path();
  }
  // Only the name is wanted, but the file stays on disk: its existence is what keeps the name
  // taken. Removing it is left to the caller.
  close(fd);
  return Path(String::FromUtf8(name.c_str()));
}

bool ToNativeName(const String& name, std::string* out) {
  out->clear();
  const char16_t* units = name.GetWChars();
  for (int i = 0; i < name.Length(); i++) {
    if (units[i] == 0) {
      String shown(name);
      // The zero is shown as "?" so that the message carries the whole name; "at" is the index of
      // the first zero, in UTF-16 units.
      shown.ReplaceChar(u'\0', u'?');
      DT_SET_ERROR(DT_ERR_NAME_NUL, {u"name", shown}, {u"at", i});
      return false;
    }
  }
  StringA utf8 = name.ToUtf8();
  out->assign(utf8.GetChars(), size_t(utf8.Length()));
  return true;
}

bool ToNativePath(const String& path, std::string* out) {
  // The separators are changed in a copy, so the name in an error message shows "/" where the
  // caller wrote "\".
  String p(path);
  p.ReplaceChar(u'\\', u'/');
  return ToNativeName(p, out);
}
