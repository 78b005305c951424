// The global object's shell members: special folders, shortcuts, opening
// files and registering file types.
#include "core/DT_Status.h"
#include "host/DT_SpecialFolder.h"
#include "repository/DT_NativeMember.h"
#include "system/DT_Registry.h"
#include "system/DT_SysError.h"
#include "values/DT_Var.h"
#include "platform/shell/FileTypes.h"
#include "platform/shell/ShellRun.h"

namespace {

// Handlers for the script members that look up special folders, make shortcuts, open files and tie
// file extensions to programs. Arguments come by name, and a missing optional one gets a default.
// Paths and commands for the platform layer pass through this conversion to UTF-8 first. A file
// type is recorded twice, as keys under HKEY_CLASSES_ROOT and then with the platform, and the
// second step runs only when the registry steps before it succeeded.
std::string Native(const String& text) { return text.ToUtf8().GetChars(); }

// --- Folders and shortcuts -------------------------------------------------------------

// A number, or "programfiles", "desktop" or "startmenu" without case; any
// other text answers nothing.
void GetSpecialFolderM(void*, Var& named, Var&, Var& result) {
  if (!named.HasElement(u"folderId"))
    return;
  const Var& id = named.ElementByNameChecked(u"folderId");
  // For text, -1 means no name has matched, and a match stores its place in the list: "Desktop"
  // gives 1.
  int32_t folder = -1;
  if (id.GetType() == VarTypeStringW || id.GetType() == VarTypeStringA) {
    String text = id.GetStringW();
    const char16_t* names[] = {u"programfiles", u"desktop", u"startmenu"};
    for (int32_t i = 0; i < 3; ++i)
      if (text.CompareNoCase(names[i]) == 0)
        folder = i;
    if (folder < 0)
      return;
  } else {
    // A number goes on unchecked, so its range is left to GetSpecialFolderPath.
    folder = id.GetInt32();
  }
  Path path = GetSpecialFolderPath(folder, named.GetElementBool(u"createIfNotExist", true),
                                   named.GetElementBool(u"commonToAllUsers", false),
                                   named.GetElementBool(u"deviceCE", false));
  if (!path.IsEmpty())
    result.SetStringW(path.GetString());
}

void CreateShortcutM(void*, Var& named, Var&, Var&) {
  CreateShortcut(Path(named.GetElementStringW(u"pathLinkFile", u"")), Path(named.GetElementStringW(u"pathTarget", u"")),
                 named.GetElementBool(u"fOnDevice", false), Path(named.GetElementStringW(u"pathWorkingDir", u"")));
}

// --- Shell ---------------------------------------------------------------------------------

// The verb has no meaning here: a program starts, anything else opens.
void ShellExecuteM(void*, Var& named, Var&, Var&) {
  plat::ShellOpen(Native(named.GetElementStringW(u"file", u"")), Native(named.GetElementStringW(u"cmdLine", u"")),
                  Native(named.GetElementStringW(u"dir", u"")));
}

// --- File types -----------------------------------------------------------------------------

bool SetDefault(const String& keyPath, const String& value) {
  // The empty value name addresses the key's default value, which is where the extension's type,
  // the description and the command are kept.
  RegistryKey key = RegistryKey::Open(keyPath, true);
  return key.IsOpen() && key.SetString(String(), value);
}

void AddFileExtensionM(void*, Var& named, Var&, Var&) {
  String extension = named.GetElementStringW(u"extension", u"");
  String description = named.GetElementStringW(u"description", u"");
  String program = named.GetElementStringW(u"exePath", u"");
  // The dot is optional: "txt" and ".txt" both give the key ".txt" and the type "txt.file". The
  // empty test comes first so that GetAt(0) has a character to look at.
  String keyName = extension.IsEmpty() || extension.GetAt(0) != u'.' ? u"." + extension : extension;
  String typeName = keyName.Mid(1) + u".file";
  const String root = u"HKEY_CLASSES_ROOT\\";
  // The first failed write ends the chain; keys written before it stay, and the platform is not
  // told.
  if (!SetDefault(root + keyName, typeName) || !SetDefault(root + typeName, description) ||
      !SetDefault(root + typeName + u"\\Shell\\Open\\Command", program + u" \"%1\""))
    return;
  if (int err = plat::RegisterFileType(Native(keyName), Native(description), Native(program)))
    ReportErrorCode(u"SHChangeNotify", ErrnoToSystemCode(err));
}

// The extension is taken as given: without its dot it names no key.
void RemoveFileExtensionM(void*, Var& named, Var&, Var&) {
  String extension = named.GetElementStringW(u"extension", u"");
  const String root = u"HKEY_CLASSES_ROOT\\";
  String typeName;
  {
    // The type name must be read before the extension's key is deleted, and the block ends so that
    // this handle is gone by then.
    RegistryKey key = RegistryKey::Open(root + extension, false);
    // An empty extension would make the path the root itself, so it stops here.
    if (extension.IsEmpty() || !key.IsOpen())
      return;
    typeName = key.GetString(String(), String());
  }
  if (!RegistryKey::DeleteKey(root + extension))
    return;
  if (!typeName.IsEmpty()) {
    // The type's own subkeys go first: a key with subkeys cannot be deleted.
    for (const char16_t* sub : {u"\\Shell\\Open\\Command", u"\\Shell\\Open", u"\\Shell", u""}) {
      // Levels that do not exist are skipped. The last, empty entry is the type's own key, such as
      // "txt.file".
      RegistryKey probe = RegistryKey::Open(root + typeName + sub, false);
      if (probe.IsOpen()) {
        probe.Close();
        // A refused deletion ends the call, with the deeper levels already gone and the platform
        // entry kept.
        if (!RegistryKey::DeleteKey(root + typeName + sub))
          return;
      }
    }
  }
  if (int err = plat::UnregisterFileType(Native(extension)))
    ReportErrorCode(u"SHChangeNotify", ErrnoToSystemCode(err));
}

}  // namespace

DT_NATIVE_BEGIN(RuntimeGlobalShell)
  DT_NATIVE(u"runtime-global", u"getSpecialFolder", GetSpecialFolderM);
  DT_NATIVE(u"runtime-global", u"createShortcut", CreateShortcutM);
  DT_NATIVE(u"runtime-global", u"shellExecute", ShellExecuteM);
  DT_NATIVE(u"runtime-global", u"addFileExtension", AddFileExtensionM);
  DT_NATIVE(u"runtime-global", u"removeFileExtension", RemoveFileExtensionM);
DT_NATIVE_END(RuntimeGlobalShell)
