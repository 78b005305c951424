// Steps added to start-up and shut-down by the layers above the host.
//
// The tables are written only while static objects are initialised and read
// afterwards by the thread that runs start-up and shut-down, so they take no
// lock. They use no runtime heap: shut-down steps run until after the heap
// has been told to stop.
#include "host/DT_HostSteps.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"

namespace {

constexpr int kMaxSteps = 8;

template <class Fn>
struct PointSteps {
  const char* names[kMaxSteps];
  Fn steps[kMaxSteps];
  int count;
};

PointSteps<StartupStep>* StartupTable() {
  static PointSteps<StartupStep> table[int(StartupPoint::Count)];
  return table;
}

PointSteps<ShutdownStep>* ShutdownTable() {
  static PointSteps<ShutdownStep> table[int(ShutdownPoint::Count)];
  return table;
}

template <class Fn>
void Add(PointSteps<Fn>& at, const char* name, Fn step) {
  DT_ASSERT_MSG(step != nullptr, "A host step was registered without a function");
  DT_ASSERT_MSG(at.count < kMaxSteps, "Too many host steps registered at one point");
  at.names[at.count] = name;
  at.steps[at.count] = step;
  ++at.count;
}

}  // namespace

void RegisterStartupStep(StartupPoint point, const char* name, StartupStep step) {
  Add(StartupTable()[int(point)], name, step);
}

void RegisterShutdownStep(ShutdownPoint point, const char* name, ShutdownStep step) {
  Add(ShutdownTable()[int(point)], name, step);
}

bool RunStartupSteps(StartupPoint point, void (*observe)(const char* name)) {
  const PointSteps<StartupStep>& at = StartupTable()[int(point)];
  for (int i = 0; i < at.count; ++i) {
    if (observe)
      observe(at.names[i]);
    if (!at.steps[i]() || !Status::IsOK())
      return false;
  }
  return true;
}

void RunShutdownSteps(ShutdownPoint point, void (*observe)(const char* name)) {
  const PointSteps<ShutdownStep>& at = ShutdownTable()[int(point)];
  for (int i = 0; i < at.count; ++i) {
    if (observe)
      observe(at.names[i]);
    at.steps[i]();
  }
}
