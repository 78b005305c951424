// The pictures example: run from its document, compiled into a hive, read
// back by the independent hive reader, and run from the hive with the
// picture files gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Shell.h"
#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "system/DT_Event.h"
#include "types/DT_HiveWriter.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_Buffer.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string RunCommand(const std::string& command, int* code) {
  // Error output joins the normal output, so a diagnostic shows up in a failed comparison.
  // Standard input is empty, so a command that reads it meets end of file instead of waiting.
  testshell::ShellResult run = testshell::RunShell(command + " 2>&1 </dev/null");
  *code = run.code;
  // Console lines end with CR LF.
  std::erase(run.output, '\r');
  return run.output;
}

fs::path CopyExample() {
  // mkdtemp overwrites the six X characters in place, so the template has to be a writable array,
  // not a pointer to a literal.
  char tmpl[] = "/tmp/mrv_pictures_XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  for (const char* name : {"pictures.xml", "logo.bmp", "icons.ico", "dot.gif", "photo.jpg"})
    fs::copy_file(fs::path(MORVANE_EXAMPLES) / "pictures" / name, dir / name);
  return dir;
}

// Compiles the document (with its picture paths made absolute) through the
// runtime's hive writer, which runs every type's compile hook.
bool CompileHive(const fs::path& dir, const fs::path& hive) {
  std::string xml = ReadText(dir / "pictures.xml");
  // The marker is eight characters long, which is the count passed to replace. Each search starts
  // again from the beginning, so the loop ends only because the directory's own path doesn't
  // contain the marker.
  for (size_t at; (at = xml.find("{appdir}")) != std::string::npos;)
    xml.replace(at, 8, dir.string());
  InitEvents();
  // Type information straight from the built-in hive, before the repository runs.
  bool ok = InitTypeInfo();
  Repository::Init();
  Ref<Document> doc = Document::Create();
  ok = ok && doc->ParseBytes(xml.data(), xml.size());
  uint32_t result = 0;
  EXPECT_TRUE(ok) << "type information and parsing";
  Ref<NodeId> root = ok ? Repository::AddXmlDocument(doc.Get(), 0x5, &result, nullptr) : nullptr;
  EXPECT_TRUE(root) << Status::GetErrorText().ToUtf8().GetChars();
  Ref<HiveWriter> writer(DT_NEW HiveWriter());
  Ref<Buffer> out(DT_NEW Buffer());
  // A null root already carries each earlier failure, because root stays null when type
  // information or parsing failed.
  ok = root && writer->AddRoot(root.Get(), true);
  EXPECT_TRUE(ok) << "adding the root";
  ok = ok && writer->Build(*out, true);
  EXPECT_TRUE(ok) << "building";
  // The status is checked besides the return values: an error recorded along the way fails the
  // compile, and no hive is written, even if Build returned true.
  EXPECT_TRUE(Status::IsOK()) << Status::GetErrorText().ToUtf8().GetChars();
  ok = ok && Status::IsOK();
  if (ok) {
    std::ofstream file(hive, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out->GetData()), out->GetUsedSize());
  }
  // These three references are dropped by hand, since their destructors would otherwise run at the
  // return, after the Term calls.
  writer.Release();
  root.Release();
  doc.Release();
  TermTypeInfo();
  Repository::Term();
  TermEvents();
  return ok;
}

TEST(PicturesExample, RunsAlikeFromItsDocumentAndFromItsHiveWithoutThePictureFiles) {
  const std::string expected = ReadText(fs::path(MORVANE_EXAMPLES) / "pictures" / "expected.txt");
  fs::path dir = CopyExample();
  int code = -1;
  std::string fromXml =
      RunCommand(std::string(MORVANE_LOADER) + " _file=" + (dir / "pictures.xml").string() + " _appdir=" + dir.string(), &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fromXml, expected);

  fs::path hive = dir / "pictures.hive";
  ASSERT_TRUE(CompileHive(dir, hive)) << Status::GetErrorText().ToUtf8().GetChars();
  std::string images = RunCommand("python3 " MORVANE_TEST_DATA "/types/hive_reader.py --images " + hive.string(), &code);
  EXPECT_EQ(code, 0) << images;
  // The last column is the stored size. The logo has 20 pixels of 3 bytes, 60 bytes a row, so 40 +
  // 600 = 640. The small icon has 1024 bytes of pixels and 16 mask rows of 4 bytes, so 40 + 1024 +
  // 64 = 1128. The GIF and JPEG are expected at exactly their file size, without dimensions.
  EXPECT_EQ(images,
            "imgLogo\t2\t20\t10\t24\t" + std::to_string(40 + 60 * 10) + "\n"
            "imgIcon\t0\t16\t16\t32\t" + std::to_string(40 + 16 * 16 * 4 + 4 * 16) + "\n"
            "imgBigIcon\t0\t32\t32\t32\t" + std::to_string(40 + 32 * 32 * 4 + 4 * 32) + "\n"
            "imgDot\t4\t-1\t-1\t0\t" + std::to_string(fs::file_size(dir / "dot.gif")) + "\n"
            "imgPhoto\t3\t-1\t-1\t0\t" + std::to_string(fs::file_size(dir / "photo.jpg")) + "\n");

  // The sizes above are read from these files, so they can go only now. The hive run gets no
  // _appdir either, so its pictures have to come from the hive.
  for (const char* name : {"logo.bmp", "icons.ico", "dot.gif", "photo.jpg"})
    fs::remove(dir / name);
  std::string fromHive = RunCommand(std::string(MORVANE_LOADER) + " _hive=" + hive.string(), &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fromHive, expected);
  fs::remove_all(dir);
}

}  // namespace
