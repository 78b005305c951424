// Script streams over an in-memory stream and the console.
#include "host/DT_ScriptStream.h"
#include "values/DT_Buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// A byte stream in memory with all three interfaces.
class MemoryStream : public Object, public OutputStream, public InputStream, public SeekStream {
public:
  std::string bytes;
  int pos = 0;
  int Write(const void* data, int n) override {
    bytes.append(static_cast<const char*>(data), size_t(n));
    return n;
  }
  int Read(void* data, int n) override {
    int left = int(bytes.size()) - pos;
    // The count is cut to what is left, so a read at the end returns 0 and copies nothing.
    if (n > left)
      n = left;
    memcpy(data, bytes.data() + pos, size_t(n));
    pos += n;
    return n;
  }
  int GetPosition() override { return pos; }
  // Origin 0 sets the position; any other origin moves relative to the current one, so there is no
  // seeking from the end here.
  int Seek(int offset, int origin) override { return pos = origin == 0 ? offset : pos + offset; }
  int GetSize() override { return int(bytes.size()); }
};

Var Args(std::initializer_list<Var> values) {
  Var a;
  (void)a.GetArray();
  int i = 0;
  for (const Var& v : values)
    a[i++] = v;
  return a;
}

Var Text(const char16_t* t) {
  Var v;
  v.SetStringW(t);
  return v;
}

TEST(ScriptStream, PrintSeparatesValuesWithBlanks) {
  MemoryStream mem;
  Ref<ScriptStream> s(DT_NEW ScriptStream());
  s->SetOutput(&mem, nullptr);
  Var one, yes;
  one.SetInt32(1);
  yes.SetBool(true);
  // The flag asks for a line break: this call adds "a 1 ", the text for true and "\r\n", the next
  // adds nothing, and the third adds just "\r\n".
  s->Print(Args({Text(u"a"), one, yes}), true);
  s->Print(Args({}), false);
  s->Print(Args({}), true);
  // The text for true is taken from the value itself, so the test does not depend on how it is
  // spelled.
  EXPECT_EQ(mem.bytes, std::string("a 1 ") + std::string(yes.GetStringW().ToUtf8().GetChars()) + "\r\n\r\n");
}

TEST(ScriptStream, ReadLineReadAllAndBinary) {
  MemoryStream mem;
  mem.bytes = "ab\r\ncd";
  Ref<ScriptStream> s(DT_NEW ScriptStream());
  s->SetInput(&mem, nullptr);
  s->SetSeek(&mem, nullptr);
  // The second line has no line break after it and still counts; a third read, at the end, gives
  // an empty string.
  const char* expected[] = {"ab", "cd", ""};
  for (const char* e : expected) {
    Var line;
    s->ReadLine(line);
    EXPECT_EQ(std::string(line.GetStringW().ToUtf8().GetChars()), e);
  }
  // The length is passed because a plain literal would end at the zero byte.
  mem.bytes = std::string("xy\0z", 4);
  // Starting at 2 shows that ReadAll takes the text from the beginning; afterwards the position is
  // 0, neither 2 nor the end.
  mem.pos = 2;
  Var all;
  s->ReadAll(all);
  EXPECT_EQ(std::string(all.GetStringW().ToUtf8().GetChars()), "xy");
  EXPECT_EQ(mem.pos, 0);
  mem.pos = 0;
  Var bin;
  // Asking for 10 bytes gives the 4 there are, one array value per byte with the zero kept, and
  // leaves the stream at its end for IsEOS.
  s->ReadBinary(10, bin);
  ASSERT_TRUE(bin.IsArray());
  EXPECT_EQ(bin.GetValueCount(), 4);
  EXPECT_EQ(bin.AsArray()->GetValue(2).GetInt32(), 0);
  Var eos;
  s->IsEOS(eos);
  EXPECT_TRUE(eos.GetBool());
}

TEST(ScriptStream, MissingInterfacesGiveNoValue) {
  Ref<ScriptStream> s(DT_NEW ScriptDOUT());
  Var v;
  s->IsEOS(v);
  s->GetLength(v);
  s->ReadLine(v);
  s->ReadByte(v);
  EXPECT_EQ(v.GetType(), VarTypeUninit);
}

TEST(ScriptStream, CoutReachesStandardOutput) {
  // Empties the buffer first, so that earlier output does not end up in the pipe.
  fflush(stdout);
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  int saved = dup(1);
  dup2(pipefd[1], 1);
  Ref<ScriptStream> s(DT_NEW ScriptCOUT());
  s->Print(Args({Text(u"total"), Text(u"42")}), true);
  // Must come before descriptor 1 is restored, or buffered text would miss the pipe.
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  // With the last write end closed, the read below returns 0 instead of blocking if nothing was
  // printed.
  close(pipefd[1]);
  char buf[64] = {};
  ssize_t n = read(pipefd[0], buf, sizeof buf - 1);
  close(pipefd[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "total 42\r\n");
}

}  // namespace
