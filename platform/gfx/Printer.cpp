// Printer device contexts over cairo's PDF surfaces.
//
// A job writes its pages to a PDF file created next to where it ends up (the
// built-in printer) or in the temporary folder (print-system printers). At
// EndDoc the built-in printer renames the file into place; a print-system job
// is handed to "lp" and the temporary file removed. AbortDoc removes it.
#include "platform/gfx/Printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/gfx/DCImpl.h"
#include "platform/gfx/TextEngine.h"
#include "platform/kernel/ReplaceFile.h"

extern char** environ;

namespace plat {

namespace {

// Unprintable margin of every printer: 1/12 inch at each edge.
constexpr int32_t MarginPx = PrinterDpi / 12;

enum class JobState { Idle, InDoc, InPage };

}  // namespace

struct PrintJob {
  std::string printer;
  bool builtin = true;
  JobState state = JobState::Idle;
  cairo_surface_t* surface = nullptr;
  std::string explicitPath;  // set by SetPdfOutputPath, used once
  std::string writing;       // the file being written
  std::string target;        // the built-in printer's final file
  ReplacingFile output;      // the built-in printer's replacement of target (writing is its temporary)
  std::string lastOutput;
  std::string title;

  void Drop() {
    if (surface) {
      cairo_surface_finish(surface);
      cairo_surface_destroy(surface);
    }
    surface = nullptr;
  }
  // Removes what was written of the document in progress.
  void Discard() {
    if (builtin) output.Abandon();
    else if (!writing.empty()) unlink(writing.c_str());
  }
  ~PrintJob() {
    if (state != JobState::Idle) {
      Drop();
      Discard();
    }
  }
};

void PrintJobDeleter::operator()(PrintJob* job) const { delete job; }

namespace {

// Runs a program (no shell) and collects its standard output; false when it
// cannot start, exits with an error, or has not finished after ten seconds
// (a print system that does not answer must not hang the caller), in which
// case it is stopped.
bool Run(const std::vector<std::string>& argv, std::string* out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  constexpr int TimeoutMs = 10000;
  bool timedOut = false;
  for (int waited = 0;;) {
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r < 0 && errno != EINTR) break;
    if (r > 0) {
      char buf[4096];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;  // end of output
      if (out) out->append(buf, size_t(n));
      continue;
    }
    waited += 100;
    if (waited >= TimeoutMs) {
      timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  size_t a = 0;
  while (a < s.size()) {
    size_t e = s.find('\n', a);
    if (e == std::string::npos) e = s.size();
    std::string line = s.substr(a, e - a);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) out.push_back(line);
    a = e + 1;
  }
  return out;
}

std::string SystemDefaultPrinter() {
  std::string out;
  if (!Run({"lpstat", "-d"}, &out)) return {};
  // "system default destination: NAME"
  size_t colon = out.find(':');
  if (colon == std::string::npos || out.find("no system default") != std::string::npos) return {};
  std::string name = out.substr(colon + 1);
  while (!name.empty() && (name.front() == ' ')) name.erase(name.begin());
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  return name;
}

// A4 unless the system's paper size says letter.
Size PaperPixels() {
  std::ifstream f("/etc/papersize");
  std::string s;
  std::getline(f, s);
  if (s.rfind("letter", 0) == 0) return {int32_t(8.5 * PrinterDpi), 11 * PrinterDpi};
  return {int32_t(210.0 / 25.4 * PrinterDpi + 0.5), int32_t(297.0 / 25.4 * PrinterDpi + 0.5)};
}

std::string SafeFileName(const std::string& title) {
  std::string out;
  for (char c : title) out += (c == '/' || c == '\\' || c == ':' || (unsigned char)c < 0x20) ? '_' : c;
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(out.begin());
  if (out.empty()) out = "Document";
  if (out.size() > 200) out.resize(200);
  return out;
}

std::string DefaultPdfPath(const std::string& title) {
  const char* dir = std::getenv("MORVANE_PDF_DIR");
  if (!dir || !*dir) dir = std::getenv("HOME");
  std::string base = std::string(dir && *dir ? dir : ".") + "/" + SafeFileName(title);
  std::string path = base + ".pdf";
  // A name is taken when anything stands there, a dangling link included.
  struct stat st;
  for (int n = 2; lstat(path.c_str(), &st) == 0 && n < 10000; ++n) path = base + " (" + std::to_string(n) + ").pdf";
  return path;
}

// The built-in printer's document goes into its replacement file, written
// through the descriptor it was created with.
cairo_status_t WriteToOutput(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<ReplacingFile*>(closure)->Write(data, length) == 0 ? CAIRO_STATUS_SUCCESS
                                                                        : CAIRO_STATUS_WRITE_ERROR;
}

// The print system's make and model and location of a printer, from the
// "name=value" pairs of its options (values quoted with '...' when they
// hold blanks).
void DescribePrinter(PrinterInfo* info) {
  std::string options;
  if (!Run({"lpoptions", "-p", info->name}, &options)) return;
  size_t at = 0;
  while (at < options.size()) {
    while (at < options.size() && (options[at] == ' ' || options[at] == '\n')) ++at;
    size_t eq = options.find('=', at);
    if (eq == std::string::npos) break;
    std::string key = options.substr(at, eq - at), value;
    at = eq + 1;
    char quote = at < options.size() && (options[at] == '\'' || options[at] == '"') ? options[at++] : 0;
    while (at < options.size() && (quote ? options[at] != quote : options[at] != ' ' && options[at] != '\n')) {
      if (!quote && options[at] == '\\' && at + 1 < options.size()) ++at;
      value += options[at++];
    }
    if (quote) ++at;
    if (key == "printer-make-and-model") info->description = value;
    else if (key == "printer-location") info->location = value;
  }
}

PrintJob* JobOf(DC& dc) {
  DC::Impl* d = dc.GetImpl();
  return d->kind == DC::Impl::Kind::Printer ? d->job.get() : nullptr;
}

bool Fail(const char* why) {
  SetLastGfxError(why);
  return false;
}

}  // namespace

std::vector<PrinterInfo> EnumPrinters() {
  std::vector<PrinterInfo> out;
  std::string def = SystemDefaultPrinter();
  out.push_back({std::string(BuiltinPdfPrinter), "Writes documents as PDF files", def.empty(), ""});
  std::string list;
  if (Run({"lpstat", "-e"}, &list)) {
    for (const std::string& name : Lines(list)) {
      if (name == BuiltinPdfPrinter) continue;
      PrinterInfo info{name, "", name == def, ""};
      DescribePrinter(&info);
      out.push_back(std::move(info));
    }
  }
  return out;
}

std::string DefaultPrinterName() {
  for (const PrinterInfo& p : EnumPrinters())
    if (p.isDefault) return p.name;
  return std::string(BuiltinPdfPrinter);
}

std::unique_ptr<DC> CreatePrinterDC(std::string_view name) {
  bool builtin = name == BuiltinPdfPrinter;
  if (!builtin) {
    bool known = false;
    for (const PrinterInfo& p : EnumPrinters()) known = known || p.name == name;
    if (!known) {
      SetLastGfxError("no such printer");
      return nullptr;
    }
  }
  auto impl = std::make_unique<DC::Impl>();
  impl->kind = DC::Impl::Kind::Printer;
  impl->dpi = PrinterDpi;
  impl->page = PaperPixels();
  impl->pageOffset = {MarginPx, MarginPx};
  impl->job.reset(new PrintJob);
  impl->job->printer = std::string(name);
  impl->job->builtin = builtin;
  return std::unique_ptr<DC>(new DC(std::move(impl)));
}

bool SetPdfOutputPath(DC& printer, std::string_view path) {
  PrintJob* job = JobOf(printer);
  if (!job || !job->builtin) return Fail("not the built-in PDF printer");
  job->explicitPath = std::string(path);
  return true;
}

std::string LastPdfOutputPath(const DC& printer) {
  PrintJob* job = JobOf(const_cast<DC&>(printer));
  return job ? job->lastOutput : std::string();
}

bool StartDoc(DC& dc, std::u16string_view title) {
  PrintJob* job = JobOf(dc);
  if (!job) return Fail("not a printer context");
  if (job->state != JobState::Idle) return Fail("a document is already in progress");
  text::ToUtf8(title, job->title, nullptr);
  if (job->builtin) {
    // The document replaces its file whole when it ends; new files are
    // private to the user, as print output may hold anything.
    // Nothing is written through a link at the output name: a link found
    // there is replaced by the document.
    job->target = job->explicitPath.empty() ? DefaultPdfPath(job->title) : job->explicitPath;
    job->explicitPath.clear();
    if (job->output.Open(job->target, 0600, ReplacingFile::Links::Replace) != 0)
      return Fail("cannot create the output file");
    job->writing = job->output.TemporaryPath();
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvane-print-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return Fail("cannot create the output file");
    close(fd);
    job->writing = name.data();
  }
  DC::Impl* d = dc.GetImpl();
  double w = d->page.cx * 72.0 / d->dpi, h = d->page.cy * 72.0 / d->dpi;
  job->surface = job->builtin ? cairo_pdf_surface_create_for_stream(WriteToOutput, &job->output, w, h)
                              : cairo_pdf_surface_create(job->writing.c_str(), w, h);
  if (cairo_surface_status(job->surface) != CAIRO_STATUS_SUCCESS) {
    job->Drop();
    job->Discard();
    return Fail("cannot start the PDF document");
  }
  if (!job->title.empty()) cairo_pdf_surface_set_metadata(job->surface, CAIRO_PDF_METADATA_TITLE, job->title.c_str());
  cairo_pdf_surface_set_metadata(job->surface, CAIRO_PDF_METADATA_CREATOR, "Morvane");
  job->state = JobState::InDoc;
  return true;
}

bool StartPage(DC& dc) {
  PrintJob* job = JobOf(dc);
  if (!job) return Fail("not a printer context");
  if (job->state != JobState::InDoc) return Fail("no document is waiting for a page");
  DC::Impl* d = dc.GetImpl();
  cairo_t* cr = cairo_create(job->surface);
  // Device pixels are printer pixels from the printable area's corner.
  cairo_scale(cr, 72.0 / d->dpi, 72.0 / d->dpi);
  cairo_translate(cr, d->pageOffset.x, d->pageOffset.y);
  d->DropCairo();
  d->cr = cr;
  d->InvalidateClip();
  job->state = JobState::InPage;
  return true;
}

bool EndPage(DC& dc) {
  PrintJob* job = JobOf(dc);
  if (!job) return Fail("not a printer context");
  if (job->state != JobState::InPage) return Fail("no page is in progress");
  DC::Impl* d = dc.GetImpl();
  cairo_show_page(d->cr);
  d->DropCairo();
  d->InvalidateClip();
  job->state = JobState::InDoc;
  return cairo_surface_status(job->surface) == CAIRO_STATUS_SUCCESS || Fail("cannot write the page");
}

bool EndDoc(DC& dc) {
  PrintJob* job = JobOf(dc);
  if (!job) return Fail("not a printer context");
  if (job->state != JobState::InDoc) return Fail(job->state == JobState::InPage ? "the page was not ended" : "no document is in progress");
  cairo_surface_finish(job->surface);
  bool ok = cairo_surface_status(job->surface) == CAIRO_STATUS_SUCCESS;
  job->Drop();
  job->state = JobState::Idle;
  if (!ok) {
    job->Discard();
    return Fail("cannot write the PDF document");
  }
  if (job->builtin) {
    if (job->output.Commit() != 0) return Fail("cannot put the PDF document in place");
    job->lastOutput = job->target;
    return true;
  }
  bool sent = Run({"lp", "-d", job->printer, "-t", job->title.empty() ? "Document" : job->title, "--", job->writing},
                  nullptr);
  unlink(job->writing.c_str());
  return sent || Fail("the print system did not take the job");
}

bool AbortDoc(DC& dc) {
  PrintJob* job = JobOf(dc);
  if (!job) return Fail("not a printer context");
  if (job->state == JobState::Idle) return Fail("no document is in progress");
  dc.GetImpl()->DropCairo();
  job->Drop();
  job->Discard();
  job->state = JobState::Idle;
  return true;
}

}  // namespace plat
