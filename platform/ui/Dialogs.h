// The common dialogs: open and save file, folder, colour and printer, as
// modal windows of the window system.
//
// Each call answers true with the user's choice, or false when cancelled.
// A test hook, when installed, answers every dialog instead (nothing is
// shown). On a headless display with no hook nothing is shown either, since
// no one could answer: the dialog counts as cancelled.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/ui/Types.h"

namespace plat {

enum FileDialogFlags : uint32_t {
  FileDialogSave = 0x1,            // a save dialog (else open)
  FileDialogMulti = 0x2,           // several files may be chosen (open)
  FileDialogMustExist = 0x4,       // the chosen file must exist
  FileDialogPromptOverwrite = 0x8, // ask before choosing an existing file (save)
};

struct FileFilter {
  std::u16string desc;                  // "Text files"
  std::vector<std::u16string> patterns; // "*.txt", "*.csv"
};

struct FileDialogRequest {
  HWND owner = nullptr;
  std::u16string title;
  std::u16string path;        // initial folder, or a file in it
  std::u16string defaultExt;  // added to a typed name without extension ("txt")
  std::vector<FileFilter> filters;
  size_t initialFilter = 0;   // the filter shown first (an index into filters)
  uint32_t flags = 0;
};

struct FolderDialogRequest {
  HWND owner = nullptr;
  std::u16string title;
  std::u16string path;          // initially selected folder
  bool editBox = false;         // the path can be typed
  bool newFolderButton = false; // offers to make a new folder
};

// A data source of the database layer, chosen with a login: the list shows
// the sources (with their descriptions), the fields take the user name and
// the password (typed hidden).
struct DataSourceDialogRequest {
  HWND owner = nullptr;
  std::vector<std::u16string> sources;
  std::vector<std::u16string> descriptions;  // by index; may be shorter
};
struct DataSourceChoice {
  std::u16string source;
  std::u16string user;
  std::u16string password;
};

bool RunFileDialog(const FileDialogRequest& request, std::vector<std::u16string>* chosen);
bool RunFolderDialog(const FolderDialogRequest& request, std::u16string* chosen);
bool RunColorDialog(HWND owner, Color initial, Color* chosen);
bool RunPrinterDialog(HWND owner, std::string* printerName);
bool RunDataSourceDialog(const DataSourceDialogRequest& request, DataSourceChoice* chosen);

// The windows themselves, whatever the display and the hook (for tools and
// tests that drive them).
bool ShowFileDialogWindow(const FileDialogRequest& request, std::vector<std::u16string>* chosen);
bool ShowFolderDialogWindow(const FolderDialogRequest& request, std::u16string* chosen);
bool ShowColorDialogWindow(HWND owner, Color initial, Color* chosen);
bool ShowPrinterDialogWindow(HWND owner, std::string* printerName);
bool ShowDataSourceDialogWindow(const DataSourceDialogRequest& request, DataSourceChoice* chosen);

enum class DialogKind { File, Folder, Color, Printer, DataSource };
// What a hook answers with; `request` points to the dialog's request record
// (FileDialogRequest, FolderDialogRequest; the initial Color; null for the
// printer; DataSourceDialogRequest). The hook fills the fields of its kind and answers whether the
// user confirmed.
struct DialogAnswer {
  std::vector<std::u16string> paths;  // File; Folder uses paths[0]
  Color color = 0;
  std::string printer;
  DataSourceChoice dataSource;
};
using DialogHook = bool (*)(DialogKind kind, const void* request, DialogAnswer* answer, void* context);
void SetDialogHook(DialogHook hook, void* context);

// The names of the controls inside the dialog windows, for tests and tools.
enum : uintptr_t {
  DialogIdOk = 1, DialogIdCancel = 2, DialogIdName = 100, DialogIdFilter = 101, DialogIdNewFolder = 102,
  DialogIdPassword = 103, DialogIdFolder = 104
};

}  // namespace plat
