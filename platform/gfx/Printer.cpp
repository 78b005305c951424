// Printer device contexts over cairo's PDF surfaces.
#include "platform/gfx/Printer.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include "platform/gfx/DCImpl.h"

namespace plat {

struct PrintJob {
  std::string printer;
  cairo_surface_t* surface = nullptr;
  ~PrintJob() {
    if (surface) cairo_surface_destroy(surface);
  }
};

void PrintJobDeleter::operator()(PrintJob* job) const { delete job; }

}  // namespace plat
