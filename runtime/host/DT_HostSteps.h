// Steps that layers above the host add to start-up and shut-down.
//
// The entry point starts and stops the runtime's modules in one fixed order,
// and some of those modules (the forms registry and user-interface HAL, the
// socket layer, the settings database, the database providers) live in
// layers the host cannot name. Each such layer registers its steps here while
// static objects are initialised; the entry point runs whatever is registered
// at each point of its order, in registration order, and nothing where none
// is. A start-up step answers false after recording the error in the status
// record, which ends start-up like any other failing step; shut-down steps
// must tolerate a module that never started.
#pragma once

enum class StartupPoint {
  Forms,          // after the application object and its policy: the forms registry
  UserInterface,  // the colour scheme, then the user-interface HAL
  Sockets,        // the socket layer, after the busy threshold is set
  Editor,         // the script editing component's window classes (studio)
  Count
};

enum class ShutdownPoint {
  Splash,          // first: the splash window goes
  Sockets,         // after the application object is released: close every socket
  Settings,        // after the event system: the settings database connection
  UserInterface,   // after the status window: HAL, forms registry, window module
  Editor,          // after type information: the editing component (studio)
  Providers,       // after the repository: the database provider registry
  Device,          // after the command line: the device connection
  Count
};

using StartupStep = bool (*)();
using ShutdownStep = void (*)();

void RegisterStartupStep(StartupPoint point, const char* name, StartupStep step);
void RegisterShutdownStep(ShutdownPoint point, const char* name, ShutdownStep step);

// Run by the entry point. The name of each step goes to the start-up step
// observer first. RunStartupSteps stops at the first step that fails.
bool RunStartupSteps(StartupPoint point, void (*observe)(const char* name));
void RunShutdownSteps(ShutdownPoint point, void (*observe)(const char* name));

// Registers steps at static initialisation:
//   DT_STARTUP_STEP(Sockets, "Sockets", &SocketsStartup);
//   DT_SHUTDOWN_STEP(Sockets, "ShutdownSockets", &SocketsShutdown);
#define DT_HOST_STEP_CAT2(a, b) a##b
#define DT_HOST_STEP_CAT(a, b) DT_HOST_STEP_CAT2(a, b)
#define DT_STARTUP_STEP(point, name, fn)                                                              \
  static const bool DT_HOST_STEP_CAT(g_startupStep_, __LINE__) =                                     \
      (RegisterStartupStep(StartupPoint::point, name, fn), true)
#define DT_SHUTDOWN_STEP(point, name, fn)                                                             \
  static const bool DT_HOST_STEP_CAT(g_shutdownStep_, __LINE__) =                                    \
      (RegisterShutdownStep(ShutdownPoint::point, name, fn), true)
