// The entry of every run of the runtime: start-up in a fixed order, the
// application object's run phase, shut-down in a fixed order, and the
// process-wide exit request and exit code.
#pragma once

#include "core/DT_Ref.h"

#include <cstddef>
#include <cstdint>

class PlatformApp;

// Starts the runtime, runs the application and always shuts down. hiveImage:
// a compiled application hive in memory (used only when it carries the hive
// magic, version 1 and string mode 2); hiveFile: the path of a compiled
// application hive (UTF-8); exeDirIsAppDir: the executable's folder is {appdir}
// when the command line names none; loaderRecord: the loader's launch record
// (not owned). Answers the exit code.
int32_t Entrypoint(const void* hiveImage, const char* hiveFile, bool exeDirIsAppDir, const void* loaderRecord);
int32_t GetReturnCode();

Ref<PlatformApp> GetPlatformApp();
bool GetExeDirIsAppDir();
// The deployment date of the loader's launch record (0 when there is none).
uint32_t GetLoaderDeploymentDate();

// Stores the exit code; immediate: the loop ends at its next pass; otherwise
// the open forms are asked to close first. Any thread may call it.
void RequestExit(int32_t code, bool immediate);
bool IsExitRequested();
void ClearExitRequest();
bool IsQuitPosted();
bool IsExiting();

// The start-up splash: shown from the application node's SplashImage while
// start-up goes on (with the runtime's release line when showVersion is
// set), closed once the application logic has started. Both do nothing
// without the user interface.
class NodeId;
void ShowSplash(NodeId* node, bool showVersion, bool waitForClick);
// The runtime's own application shows the release line on its splash.
bool SplashShowsVersion(NodeId* node);
void CloseSplash();

// Start-up and shut-down (Entrypoint runs both; tests may run them alone).
bool InitRuntime(const void* hiveImage, const char* hiveFile);
int32_t ShutdownRuntime();
// The start and end banners written to the log stream.
bool PrintStartBanner();
void PrintEndBanner();

// The byte size of the in-memory application hive that the loader hands to
// Entrypoint (the loader knows it from its resource table); the hive's bytes
// are checked against it.
void SetApplicationHiveImageSize(size_t size);

// The identity of the type-information node that the "TypeInfo" start step
// reads from the built-in store: the runtime's compiled block unless set (the
// studio's image carries the type library as a tree under its own identity).
// The text must outlive the run; null restores the runtime's.
void SetStartupTypeInfo(const char16_t* typeInfoGuid);

// The name that message box captions begin with ("%s Information"), in place
// of the running application's own name: a program whose product name is
// spelt apart from its application's internal name (the studio) gives it.
// The text must outlive the run; null restores the application's name.
void SetCaptionAppName(const char16_t* name);

// A test records the steps of start-up and shut-down here, in order.
void SetStartupStepObserver(void (*observer)(const char* step));
