// Printing: printer device contexts that write pages as PDF.
//
// The printers are those the print system (CUPS) knows, when it is present,
// and the built-in printer "Morvane PDF", which writes the document to a PDF
// file. A job for a CUPS printer is written to a private temporary PDF file
// and handed to the print system ("lp") at EndDoc.
//
// Job states of a printer DC: Idle -> (StartDoc) InDoc -> (StartPage) InPage
// -> (EndPage) InDoc ... -> (EndDoc or AbortDoc) Idle. Drawing is accepted
// only in InPage; a call out of order fails and changes nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/DC.h"

namespace plat {

constexpr std::string_view BuiltinPdfPrinter = "Morvane PDF";

struct PrinterInfo {
  std::string name;
  std::string description;  // empty when the print system gives none
  bool isDefault = false;
  std::string location;     // where the printer stands; empty when unknown
};

// The built-in printer first, then the print system's printers.
std::vector<PrinterInfo> EnumPrinters();
// The print system's default printer, or the built-in printer when there is none.
std::string DefaultPrinterName();

// Page geometry of the printer DCs, in printer pixels at PrinterDpi.
struct PaperSize {
  int32_t widthPx;
  int32_t heightPx;
  int32_t offsetXPx;  // unprintable margin at the left (and right)
  int32_t offsetYPx;  // at the top (and bottom)
};
constexpr int32_t PrinterDpi = 300;

// A printer context for the named printer; null (LastGfxError set) when no
// such printer exists.
std::unique_ptr<DC> CreatePrinterDC(std::string_view printerName);

// Where the built-in printer writes the next document: an explicit path, or
// when empty a file named after the document title in the folder given by
// the environment variable MORVANE_PDF_DIR, else the home folder.
bool SetPdfOutputPath(DC& printer, std::string_view path);
// Path of the last document the built-in printer finished on this DC.
std::string LastPdfOutputPath(const DC& printer);

// Job control; each answers false (LastGfxError set) when the call is out of
// order or the output cannot be written. The page in progress is lost by
// AbortDoc, and the partial output file is removed.
bool StartDoc(DC& printer, std::u16string_view title);
bool StartPage(DC& printer);
bool EndPage(DC& printer);
bool EndDoc(DC& printer);
bool AbortDoc(DC& printer);

}  // namespace plat
