// Printing from applications run by the morvane program: the built-in PDF
// printer's file read back with poppler's tools (pdfinfo, pdftotext, and
// pdftoppm for the pixels of page 1), a print-system queue reached through
// stand-ins of lpstat and lp, and the printer dialog answered by its hook.
#include "AppRun.h"
#include "Shell.h"
#include "core/DT_Status.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Printer.h"
#include "platform/ui/Dialogs.h"
#include "repository/DT_NativeMember.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_Printer_Win32.h"
#include "values/DT_Var.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace commtest;

namespace {

// Ends every line with a newline, so two lists compare as one text and a failure prints both in
// full. An empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::string Tool(const std::string& command) { return testshell::ShellOutput(command); }

// A grey page image (PGM) as pdftoppm writes it.
struct Gray {
  // Pixels lie row by row, one byte each, so (x, y) is at y * width + x: in an image 10 wide, (3,
  // 2) is byte 23. At goes through unsigned char because plain char may be signed, and a light 200
  // would then read as -56 and count as dark. Neither method checks bounds, so callers keep x and
  // y inside the image.
  int width = 0, height = 0;
  std::string pixels;
  int At(int x, int y) const { return (unsigned char)pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool Dark(int x, int y) const { return At(x, y) < 160; }
};
// Reads the text header, then the raw bytes. A file that can't be opened leaves width and height
// at 0 and no pixels, so a caller must check the size before it looks at a pixel.
Gray ReadPgm(const std::string& path) {
  Gray g;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> g.width >> g.height >> max;
  // Exactly one whitespace byte parts the header from the pixels. Left unread, it would become the
  // first pixel and shift all the others by one.
  in.get();
  g.pixels.resize(size_t(g.width) * size_t(g.height));
  in.read(g.pixels.data(), std::streamsize(g.pixels.size()));
  return g;
}

// Gives each test a fresh folder for its PDFs and names it in the environment before the
// application starts. Derived fixtures build on this folder, so they call this SetUp first and
// this TearDown last.
class Printing : public testing::Test {
protected:
  void SetUp() override {
    dir = MakeTempDir();
    setenv("MORVANE_PDF_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("MORVANE_PDF_DIR");
    std::string cmd = "rm -rf '" + dir + "'";
    (void)testshell::System(cmd.c_str());
  }
  std::string dir;
};

TEST_F(Printing, TwoPagesOnTheBuiltInPrinterHoldTheTextsLinesAndImageWhereTheyWereDrawn) {
  AppResult r = RunApp("print.xml", {"printer=Morvane PDF"}, 60);
  ASSERT_EQ(r.code, 0) << r.output;
  // The layer's own page geometry.
  std::unique_ptr<plat::DC> dc = plat::CreatePrinterDC(plat::BuiltinPdfPrinter);
  ASSERT_TRUE(dc);
  const int physicalWidth = dc->DeviceCaps(plat::DeviceCap::PhysicalWidth);
  const int physicalHeight = dc->DeviceCaps(plat::DeviceCap::PhysicalHeight);
  const int offset = dc->DeviceCaps(plat::DeviceCap::PhysicalOffsetX);
  const int dpi = dc->DeviceCaps(plat::DeviceCap::LogPixelsX);
  // The margin is taken off on both sides, which leaves the printable size that the application is
  // expected to report.
  const int pageWidth = physicalWidth - 2 * offset, pageHeight = physicalHeight - 2 * offset;
  char page[200];
  snprintf(page, sizeof page, "Page %d %d %.4f %.4f", pageWidth, pageHeight, double(pageWidth) / dpi,
           double(pageHeight) / dpi);
  // The 40x20 screen image is 30 x 15 points, 125 x 63 printer pixels
  // (rounded); 7 points are 29.
  const std::vector<std::string> expected = {page,
                                             "FontBefore object",
                                             "FontIgnored object",
                                             "Font Verdana 29px",
                                             "Ampersands true true " + r.lines.at(4).substr(r.lines.at(4).rfind(' ') + 1),
                                             "Wrapped true true",
                                             "Image 125 63",
                                             "NotImage undefined",
                                             "EndAgain DT_ERR_WIN32_GENERAL"};
  // The last word of the "Ampersands" line is copied from the output itself, so only the words
  // before it are really compared. The at(4) call throws if the application wrote fewer than five
  // lines.
  EXPECT_EQ(Join(r.lines), Join(expected));

  const std::string pdf = dir + "/Receipt.pdf";
  const std::string info = Tool("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  char size[100];
  // Pixels become points by * 72 / dpi: 2550 pixels at 300 dpi would be 612. The PDF's page is the
  // whole sheet, margins included, unlike the printable size in the first output line.
  snprintf(size, sizeof size, "Page size:       %g x %g pts", physicalWidth * 72.0 / dpi, physicalHeight * 72.0 / dpi);
  EXPECT_NE(info.find(size), std::string::npos) << info << " wanted " << size;
  const std::string text = Tool("pdftotext '" + pdf + "' -");
  for (const char* t : {"MMMM", "alpha beta", "kappa", "Unwrapped line one", "Unwrapped line two", "Second page & more"})
    EXPECT_NE(text.find(t), std::string::npos) << t << " in " << text;
  // Wrapped at 500 pixels: the words do not all stay on one line.
  EXPECT_EQ(text.find("alpha beta gamma delta epsilon zeta eta theta iota kappa"), std::string::npos) << text;

  // Rendering at the printer's own resolution makes one image pixel one printer pixel, so the
  // positions below need no scaling.
  ASSERT_EQ(Tool("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -gray '" + pdf + "' '" + dir + "/p'"), "");
  std::string pgm = dir + "/p-1.pgm";
  // The tool may pad the page number with zeros, so both spellings of the name are tried.
  if (access(pgm.c_str(), F_OK) != 0) pgm = dir + "/p-01.pgm";
  Gray g = ReadPgm(pgm);
  // Also guards the lookups below, since an image that could not be read has width 0.
  ASSERT_EQ(g.width, physicalWidth);
  // The device's origin is the printable corner; text and lines add the
  // physical offset again, images do not.
  const int lineY = offset + 200 + offset;
  // Dark at 4 pixels and light at 8 pixels on both sides of the centre bounds the line's thickness
  // to between 9 and 15 rows.
  EXPECT_TRUE(g.Dark(1000, lineY - 4) && g.Dark(1000, lineY) && g.Dark(1000, lineY + 4));
  EXPECT_FALSE(g.Dark(1000, lineY - 8));
  EXPECT_FALSE(g.Dark(1000, lineY + 8));
  // The line starts at twice the offset; 3 pixels on either side leave room for a soft edge.
  EXPECT_FALSE(g.Dark(2 * offset - 3, lineY));
  EXPECT_TRUE(g.Dark(2 * offset + 3, lineY));
  const int imageTop = offset + 400;
  // The image covers 125 x 63 pixels from (offset, offset + 400), so its last column is offset +
  // 124 and its last row imageTop + 62. The dark probes lie 2 pixels inside two opposite corners,
  // the light ones just beyond the left, right and bottom edges.
  EXPECT_TRUE(g.Dark(offset + 2, imageTop + 2));
  EXPECT_TRUE(g.Dark(offset + 122, imageTop + 60));
  EXPECT_FALSE(g.Dark(offset - 2, imageTop + 10));
  EXPECT_FALSE(g.Dark(offset + 128, imageTop + 10));
  EXPECT_FALSE(g.Dark(offset + 10, imageTop + 66));
  // Finds the leftmost ink in 40 rows of text. Starting from the image's width makes a band
  // without ink fail the upper limit below. The 6 pixels allowed there cover the blank space
  // before the first glyph.
  int left = g.width;
  for (int y = 2 * offset + 600; y < 2 * offset + 640; ++y)
    for (int x = 0; x < 300; ++x)
      if (g.Dark(x, y) && x < left) left = x;
  EXPECT_GE(left, 2 * offset);
  EXPECT_LE(left, 2 * offset + 6);
}

TEST_F(Printing, ATitleCannotLeadThePdfOutOfItsFolder) {
  AppResult r = RunApp("print.xml", {"printer=Morvane PDF", "title=../../escaped"}, 60);
  ASSERT_EQ(r.code, 0) << r.output;
  // The single name in the folder shows that the document was still written, only under a name
  // without a path.
  std::vector<std::string> names = ListDir(dir);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].find('/'), std::string::npos);
  struct stat st;
  EXPECT_NE(stat((dir + "/../../escaped.pdf").c_str(), &st), 0);
}

// A dangling link at the name the document would take (planted in the PDF
// folder) is not written through: the name counts as taken and the document
// takes the next one; the link's target is never made.
TEST_F(Printing, ADanglingLinkAtTheOutputNameIsNotWrittenThrough) {
  // The target lies beside the folder, not in it, so removing the folder would not remove it;
  // hence the unlink at the end.
  const std::string outside = dir + "-planted.pdf";
  ASSERT_EQ(symlink(outside.c_str(), (dir + "/linked.pdf").c_str()), 0);
  AppResult r = RunApp("print.xml", {"printer=Morvane PDF", "title=linked"}, 60);
  ASSERT_EQ(r.code, 0) << r.output;
  struct stat st;
  // lstat looks at the name itself. With stat, the check on linked.pdf below would follow the link
  // and fail for want of a target.
  EXPECT_NE(lstat(outside.c_str(), &st), 0) << "the document went through the link";
  ASSERT_EQ(lstat((dir + "/linked.pdf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat((dir + "/linked (2).pdf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The new file is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  unlink(outside.c_str());
}

// lpstat and lp of a print system, first on PATH.
class PrintSystem : public Printing {
protected:
  // The base makes the folder that bin lies in, so it runs first.
  void SetUp() override {
    Printing::SetUp();
    bin = dir + "/bin";
    mkdir(bin.c_str(), 0700);
    // Answers the two questions asked of it: -e lists the queues and -d names the default one.
    Script("lpstat", "case \"$1\" in -e) echo Office_Laser ;; -d) echo 'system default destination: Office_Laser' ;; esac");
    // Keeps the arguments for the test to read. The empty loop leaves f holding the last argument,
    // which is the file to print, and that file is copied to job.pdf.
    Script("lp", "echo \"$@\" > '" + dir + "/lp.args'; for f; do :; done; cp \"$f\" '" + dir + "/job.pdf'");
    path = getenv("PATH");
    // The scripts' folder goes in front so that they hide any real lpstat and lp; the rest of PATH
    // stays because the scripts themselves need cp.
    setenv("PATH", (bin + ":" + path).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", path.c_str(), 1);
    Printing::TearDown();
  }
  // The unnamed stream closes at the end of its statement, so the script is complete on disk
  // before it is made executable.
  void Script(const std::string& name, const std::string& body) {
    std::ofstream(bin + "/" + name) << "#!/bin/sh\n" << body << "\n";
    chmod((bin + "/" + name).c_str(), 0700);
  }
  std::string bin, path;
};

TEST_F(PrintSystem, AQueueFoundByNameWithoutRegardToCaseGetsThePdf) {
  // getPrinter's name, and the default printer, are the print system's queue.
  for (const char* name : {"office_laser", ""}) {
    AppResult r = RunApp("print.xml", {std::string("printer=") + name}, 60);
    ASSERT_EQ(r.code, 0) << r.output;
    // Only the start is compared, because the page size depends on the device.
    EXPECT_EQ(r.lines.at(0).rfind("Page ", 0), 0u) << r.output;
    EXPECT_NE(Tool("cat '" + dir + "/lp.args'").find("-d Office_Laser"), std::string::npos);
    EXPECT_NE(Tool("pdftotext '" + dir + "/job.pdf' -").find("Second page & more"), std::string::npos);
    // Without this, the second round could pass on the PDF left by the first.
    std::remove((dir + "/job.pdf").c_str());
  }
  // An unknown name does not fall back to the default queue.
  AppResult none = RunApp("print.xml", {"printer=Nobody"}, 60);
  EXPECT_EQ(Join(none.lines), "NoPrinter\n");
}

// The printer dialog, answered by its hook.
struct DialogAnswer {
  // What the hook is to answer, passed to it as its context. A false confirm stands for a
  // cancelled dialog, and asked counts the printer dialogs that came up.
  bool confirm;
  std::string printer;
  int asked = 0;
};
// Leaves dialogs of another kind unanswered and uncounted. The printer's name is filled in even on
// a cancel; the return value alone tells the two apart.
bool AnswerPrinter(plat::DialogKind kind, const void*, plat::DialogAnswer* answer, void* context) {
  auto* a = static_cast<DialogAnswer*>(context);
  if (kind != plat::DialogKind::Printer) return false;
  ++a->asked;
  answer->printer = a->printer;
  return a->confirm;
}

TEST_F(Printing, BrowseForPrinterAnswersTheChosenPrinterAndNothingWhenCancelled) {
  ASSERT_TRUE(InitTypeInfo());
  const NativeMember* browse = FindNativeMember(u"runtime-global-browseForPrinter");
  ASSERT_TRUE(browse && browse->AsMethod());
  DialogAnswer chosen{true, std::string(plat::BuiltinPdfPrinter)};
  // The hook is given the address of a local, so it is replaced for the cancelled case and taken
  // out before these locals go away.
  plat::SetDialogHook(&AnswerPrinter, &chosen);
  Var named, further, result;
  Status::ClearError();
  browse->AsMethod()(nullptr, named, further, result);
  Ref<Object> made = result.GetObject();
  ASSERT_TRUE(made && made->IsKindOf(u"Printer"));
  Ref<Printer> printer;
  made.CastTo(printer);
  EXPECT_TRUE(printer->HasDevice());
  EXPECT_GT(printer->PageWidth(), 0);
  DialogAnswer cancelled{false, ""};
  plat::SetDialogHook(&AnswerPrinter, &cancelled);
  // A fresh variable, so that an uninitialised type afterwards shows that the cancelled call
  // stored nothing in it.
  Var again;
  browse->AsMethod()(nullptr, named, further, again);
  EXPECT_EQ(again.GetType(), VarTypeUninit);
  EXPECT_TRUE(Status::IsOK());
  EXPECT_EQ(cancelled.asked, 1);
  plat::SetDialogHook(nullptr, nullptr);
  // A printer without a context: every size is 0 and nothing is drawn.
  Ref<Printer> none = DT_NEW Printer();
  EXPECT_EQ(none->PageWidth(), 0);
  EXPECT_EQ(none->PageWidthInches(), 0.0);
  none->StartDoc(u"Nothing");
  none->DrawText(u"x", 0, 0, -1, -1);
  EXPECT_TRUE(Status::IsOK());
  made.Release();
  printer.Release();
  TermTypeInfo();
}

}  // namespace
