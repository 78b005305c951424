// Printing: the built-in printer writes PDF pages that poppler can read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "Shell.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Printer.h"

using namespace plat;

namespace {

// The process id keeps parallel test runs apart: process 4242 asking for "doc.pdf" gets
// /tmp/gfx-4242-doc.pdf when TMPDIR is unset or empty. Nothing is created here.
std::string TempPath(const char* name) {
  const char* t = std::getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/gfx-" + std::to_string(getpid()) + "-" + name;
}

// Output of a poppler tool run on a file.
std::string RunTool(const std::string& tool, const std::string& file) {
  // The "-" sends the extracted text to standard output, and 2>&1 adds the tool's own errors, so a
  // failed check prints them.
  std::string cmd = tool + " '" + file + "' - 2>&1";
  // pdfinfo already reports on standard output and takes no output operand.
  if (tool == "pdfinfo") cmd = "pdfinfo '" + file + "' 2>&1";
  return testshell::ShellOutput(cmd);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

TEST(GfxPrint, BuiltinPrinterIsListedFirst) {
  std::vector<PrinterInfo> printers = EnumPrinters();
  ASSERT_FALSE(printers.empty());
  EXPECT_EQ(printers[0].name, BuiltinPdfPrinter);
  EXPECT_FALSE(DefaultPrinterName().empty());
  // An unknown name answers null rather than falling back to the default printer, and leaves an
  // error text behind.
  EXPECT_EQ(CreatePrinterDC("No Such Printer 12345"), nullptr);
  EXPECT_STRNE(LastGfxError(), "");
}

TEST(GfxPrint, PageGeometry) {
  auto dc = CreatePrinterDC(BuiltinPdfPrinter);
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(dc->IsPrinter());
  EXPECT_EQ(dc->DeviceCaps(DeviceCap::LogPixelsX), PrinterDpi);
  EXPECT_EQ(dc->DeviceCaps(DeviceCap::LogPixelsY), PrinterDpi);
  int32_t pw = dc->DeviceCaps(DeviceCap::PhysicalWidth), ox = dc->DeviceCaps(DeviceCap::PhysicalOffsetX);
  int32_t ph = dc->DeviceCaps(DeviceCap::PhysicalHeight), oy = dc->DeviceCaps(DeviceCap::PhysicalOffsetY);
  // A4 is 210 mm wide, and 210 / 25.4 * 300 gives 2480; letter is 8.5 inches, and 8.5 * 300 gives
  // 2550.
  EXPECT_TRUE(pw == 2480 || pw == 2550) << pw;  // A4 or letter at 300 pixels per inch
  EXPECT_GT(ox, 0);
  // The offset is the unprintable margin, equal on both sides, so the printable width is the sheet
  // less two offsets.
  EXPECT_EQ(dc->DeviceCaps(DeviceCap::HorzRes), pw - 2 * ox);
  EXPECT_EQ(dc->DeviceCaps(DeviceCap::VertRes), ph - 2 * oy);
  EXPECT_EQ(dc->DeviceCaps(DeviceCap::Technology), TechRasterPrinter);
}

TEST(GfxPrint, DocumentOfTwoPagesOpensAsPdf) {
  std::string path = TempPath("doc.pdf");
  auto dc = CreatePrinterDC(BuiltinPdfPrinter);
  ASSERT_NE(dc, nullptr);
  ASSERT_TRUE(SetPdfOutputPath(*dc, path));
  // Document and page calls must nest. Each refused call here must also leave the state untouched,
  // because the same context goes on to print the real document.
  EXPECT_FALSE(dc->TextOut(0, 0, u"no page yet"));
  ASSERT_TRUE(StartDoc(*dc, u"Morvane test document"));
  EXPECT_FALSE(StartDoc(*dc, u"again"));
  EXPECT_FALSE(EndPage(*dc));
  ASSERT_TRUE(StartPage(*dc));
  LogFont lf;
  lf.face = u"Verdana";
  // 14 points at 300 pixels per inch are 14 * 300 / 72 = 58.3 pixels, so the height is -58; the
  // negative sign asks for character height, not cell height.
  lf.height = FontHeightFromPoints(14, PrinterDpi);
  dc->SelectFont(Font::Create(lf));
  EXPECT_TRUE(dc->TextOut(100, 100, u"Hello from the printer"));
  Rect r{100, 300, 1200, 800};
  EXPECT_GT(dc->DrawText(u"Wrapped words across the printable width of the page.", r, DtWordBreak), 0);
  dc->SelectPen(Pen::Solid(ColorBlack, 3));
  dc->MoveTo({100, 900});
  EXPECT_TRUE(dc->LineTo({1500, 900}));
  dc->SelectBrush(Brush::Solid(0xC0E0FF));
  EXPECT_TRUE(dc->Rectangle({100, 1000, 600, 1300}));
  EXPECT_TRUE(dc->Ellipse({700, 1000, 1200, 1300}));
  std::shared_ptr<Bitmap> pic = LoadImageFile(std::string(MORVANE_TEST_DATA) + "/platform/golden/images/bmp24.bmp");
  ASSERT_NE(pic, nullptr);
  EXPECT_TRUE(DrawImageStretched(*dc, *pic, {100, 1400, 600, 1700}));
  EXPECT_FALSE(EndDoc(*dc));  // the page is still open
  ASSERT_TRUE(EndPage(*dc));
  ASSERT_TRUE(StartPage(*dc));
  dc->TextOut(100, 100, u"Second page");
  ASSERT_TRUE(EndPage(*dc));
  EXPECT_FALSE(Exists(path)) << "the file appears only when the document is complete";
  ASSERT_TRUE(EndDoc(*dc)) << LastGfxError();
  EXPECT_EQ(LastPdfOutputPath(*dc), path);
  ASSERT_TRUE(Exists(path));
  std::string text = RunTool("pdftotext", path);
  EXPECT_NE(text.find("Hello from the printer"), std::string::npos) << text;
  EXPECT_NE(text.find("Wrapped words"), std::string::npos) << text;
  EXPECT_NE(text.find("Second page"), std::string::npos) << text;
  std::string info = RunTool("pdfinfo", path);
  size_t pages = info.find("Pages:");
  // This has to stop the test: with no match, the offset computed below would wrap around and read
  // from an unrelated place.
  ASSERT_NE(pages, std::string::npos) << info;
  // "Pages:" is six characters long; atoi then skips the padding and stops at the end of the
  // number.
  EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 2) << info;
  EXPECT_NE(info.find("Morvane test document"), std::string::npos) << info;
  // Setting MORVANE_KEEP_PDF to any value keeps the file for viewing.
  if (std::getenv("MORVANE_KEEP_PDF") == nullptr) std::remove(path.c_str());
}

TEST(GfxPrint, AbortLeavesNoFile) {
  std::string path = TempPath("aborted.pdf");
  auto dc = CreatePrinterDC(BuiltinPdfPrinter);
  ASSERT_TRUE(SetPdfOutputPath(*dc, path));
  ASSERT_TRUE(StartDoc(*dc, u"Aborted"));
  ASSERT_TRUE(StartPage(*dc));
  dc->TextOut(10, 10, u"lost");
  // Aborting works with a page still open and ends both page and document, so the second abort and
  // the EndDoc below find nothing to act on.
  ASSERT_TRUE(AbortDoc(*dc));
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(AbortDoc(*dc));
  EXPECT_FALSE(EndDoc(*dc));
  // A folder that does not exist fails at the start.
  ASSERT_TRUE(SetPdfOutputPath(*dc, TempPath("no-such-dir/x.pdf")));
  // Setting the path succeeded although its folder is missing; the failure shows here, before any
  // page is drawn.
  EXPECT_FALSE(StartDoc(*dc, u"x"));
}

TEST(GfxPrint, DefaultFileNameComesFromTheTitle) {
  std::string dir = TempPath("pdfdir");
  // The folder must be new: a leftover "Invoice 7_2026.pdf" would shift the numbered names
  // expected below.
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  setenv("MORVANE_PDF_DIR", dir.c_str(), 1);
  auto dc = CreatePrinterDC(BuiltinPdfPrinter);
  // No output path is set, so the name is built from the title. The second pass uses the same
  // context and title and meets the first file.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(StartDoc(*dc, u"Invoice 7/2026"));
    ASSERT_TRUE(StartPage(*dc));
    ASSERT_TRUE(EndPage(*dc));
    ASSERT_TRUE(EndDoc(*dc));
  }
  unsetenv("MORVANE_PDF_DIR");
  // The slash cannot make a folder; a second document does not overwrite the first.
  EXPECT_TRUE(Exists(dir + "/Invoice 7_2026.pdf"));
  EXPECT_TRUE(Exists(dir + "/Invoice 7_2026 (2).pdf"));
  // The path reported is the one really written, number included.
  EXPECT_EQ(LastPdfOutputPath(*dc), dir + "/Invoice 7_2026 (2).pdf");
  std::remove((dir + "/Invoice 7_2026.pdf").c_str());
  std::remove((dir + "/Invoice 7_2026 (2).pdf").c_str());
  rmdir(dir.c_str());
}

namespace {
// Stand-ins for the print system's lpstat and lp, first on PATH for one test.
struct FakePrintSystem {
  std::string dir = TempPath("cups");
  // Building a string from a null pointer is undefined, so an unset PATH becomes an empty string.
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  FakePrintSystem() {
    mkdir(dir.c_str(), 0700);
    // The order printed here fixes the indexes the test uses: the built-in printer is 0,
    // Office_Laser 1 and Label_Printer 2.
    Write("lpstat",
          "#!/bin/sh\ncase \"$1\" in\n -e) printf 'Office_Laser\\nLabel_Printer\\n' ;;\n"
          " -d) echo 'system default destination: Label_Printer' ;;\nesac\n");
    // lp records its arguments and keeps a copy of the document.
    Write("lp", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir + "/lp.args\"\nfor last; do :; done\ncp \"$last\" \"" +
                    dir + "/job.pdf\"\n");
    // The old PATH stays behind the new folder because the lp script needs cp and the test needs
    // pdftotext.
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
  }
  ~FakePrintSystem() {
    setenv("PATH", oldPath.c_str(), 1);
    // rmdir removes only an empty folder, so the files go first; those a test never produced are
    // simply not found.
    for (const char* f : {"lpstat", "lp", "lp.args", "job.pdf"}) std::remove((dir + "/" + f).c_str());
    rmdir(dir.c_str());
  }
  void Write(const char* name, const std::string& body) {
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(body.c_str(), f);
    std::fclose(f);
    // fopen creates files without execute permission, and the shell runs only executable ones.
    chmod(path.c_str(), 0700);
  }
};
}  // namespace

TEST(GfxPrint, PrintSystemPrintersReceiveTheJob) {
  // It must exist before the first printer call, and its destructor restores PATH even when an
  // ASSERT leaves the test early.
  FakePrintSystem cups;
  std::vector<PrinterInfo> printers = EnumPrinters();
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[1].name, "Office_Laser");
  EXPECT_FALSE(printers[0].isDefault);
  EXPECT_TRUE(printers[2].isDefault);
  EXPECT_EQ(DefaultPrinterName(), "Label_Printer");
  auto dc = CreatePrinterDC("Office_Laser");
  ASSERT_NE(dc, nullptr) << LastGfxError();
  EXPECT_FALSE(SetPdfOutputPath(*dc, "/tmp/x.pdf"));  // only the built-in printer writes where it is told
  // Unquoted in a shell command, the semicolon would end the command and start another.
  ASSERT_TRUE(StartDoc(*dc, u"Weekly report; rm -rf"));
  ASSERT_TRUE(StartPage(*dc));
  dc->TextOut(200, 200, u"Sent to the print system");
  ASSERT_TRUE(EndPage(*dc));
  ASSERT_TRUE(EndDoc(*dc)) << LastGfxError();
  std::ifstream args(cups.dir + "/lp.args");
  std::string all((std::istreambuf_iterator<char>(args)), std::istreambuf_iterator<char>());
  // The script writes one argument per line, so this match proves that -d and the printer name
  // were separate, neighbouring arguments.
  EXPECT_NE(all.find("-d\nOffice_Laser\n"), std::string::npos) << all;
  EXPECT_NE(all.find("-t\nWeekly report; rm -rf\n"), std::string::npos) << "the title travels as one argument";
  // The script copies its last argument, so job.pdf is readable only if the document's path came
  // last.
  EXPECT_NE(RunTool("pdftotext", cups.dir + "/job.pdf").find("Sent to the print system"), std::string::npos);
}
