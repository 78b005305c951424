/*
 * Shows the file and folder pickers for script code and turns the user's choice into a script
 * value. The two native members at the end read their named arguments and pass them to
 * BrowseForFiles or ShowFolderDialog, which fill a request, run the dialog and write the result.
 * Both return false without touching the result when the dialog reports no choice.
 */
#include "ui/DT_UI_BrowseDialogs.h"

#include <vector>

#include "core/DT_OptionWords.h"
#include "repository/DT_NativeMember.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_DialogOwner.h"
#include "ui/DT_UI_GDI.h"
#include "values/DT_Var.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr OptionWord kFileDialogWords[] = {{u"save", FileDialogSave},
                                           {u"multi", FileDialogMultiple},
                                           {u"exist", FileDialogMustExist},
                                           {u"exists", FileDialogMustExist},
                                           {u"prompt", FileDialogOverwritePrompt}};

// The kind check is what makes the downcast valid; a null or non-Form owner gives null.
Element* OwnerForm(Object* owner) {
  return owner && owner->IsKindOf(u"Form") ? static_cast<Element*>(owner) : nullptr;
}

std::u16string Units(const String& text) { return std::u16string(text.GetWChars(), size_t(text.Length())); }

}  // namespace

bool BrowseForFiles(Object* formOwner, const String& filePath, const String& defaultExtension, const String& filter,
                    const String& title, const String& options, Var& result) {
  FileDialogOptions dialog;
  dialog.flags = OptionWordTable(kFileDialogWords).Bits(options);
  Var filters;
  filters.SetArrayCopy(nullptr);
  if (!filter.IsEmpty()) {
    // An entry such as "Text;*.txt;*.log" becomes an item whose Desc is "Text" and whose ext array
    // holds "*.txt" and "*.log".
    for (const String& entry : SplitOptionWords(filter)) {
      std::vector<String> fields = SplitOptionWords(entry, u';');
      Var& item = filters.AsArray()->Append(String());
      item[u"Desc"].SetStringW(fields[0]);
      Var& patterns = item[u"ext"];
      patterns.SetArrayCopy(nullptr);
      for (size_t i = 1; i < fields.size(); ++i)
        patterns.AsArray()->Append(String()).SetStringW(fields[i]);
    }
  }
  // The dialog gets a pointer to the local array, so filters must stay alive until ShowFileDialog
  // returns.
  dialog.filters = &filters;
  dialog.path = filePath;
  dialog.title = title;
  dialog.defaultExtension = defaultExtension;
  if (!ShowFileDialog(dialog, OwnerForm(formOwner)))
    return false;
  // With "multi" the result is an array even for a single path; otherwise it is a plain string, so
  // callers must know which option they passed.
  if (dialog.flags & FileDialogMultiple) {
    result.SetArrayCopy(nullptr);
    for (const String& path : dialog.results)
      result.AsArray()->Append(String()).SetStringW(path);
  } else {
    // Falls back to the path field when the dialog lists no results.
    result.SetStringW(dialog.results.empty() ? dialog.path : dialog.results.front());
  }
  return true;
}

bool ShowFolderDialog(const Var& args, Var& result) {
  plat::FolderDialogRequest request;
  request.owner = DialogOwnerWindow(args.GetElementObject(u"formOwner").Get());
  request.title = Units(args.GetElementStringW(u"title", u""));
  request.path = Units(args.GetElementStringW(u"path", u""));
  // Option words match in any letter case, and unknown ones are ignored.
  for (const String& option : SplitOptionWords(args.GetElementStringW(u"options", u""))) {
    if (option.CompareNoCase(u"edit") == 0)
      request.editBox = true;
    else if (option.CompareNoCase(u"new") == 0)
      request.newFolderButton = true;
  }
  std::u16string chosen;
  if (!plat::RunFolderDialog(request, &chosen))
    return false;
  result.SetStringW(String(chosen.c_str(), int(chosen.size())));
  return true;
}

namespace {

void BrowseForFileM(void*, Var& named, Var&, Var& result) {
  Ref<Object> owner = named.GetElementObject(u"formOwner");
  BrowseForFiles(owner.Get(), named.GetElementStringW(u"filePath", u""), named.GetElementStringW(u"defaultExtension", u""),
                 named.GetElementStringW(u"filter", u""), named.GetElementStringW(u"title", u""),
                 named.GetElementStringW(u"options", u""), result);
}

// The success flag is dropped here, so a script sees a cancelled dialog only as a result left
// unset.
void BrowseForFolderM(void*, Var& named, Var&, Var& result) { ShowFolderDialog(named, result); }

}  // namespace

DT_NATIVE_BEGIN(RuntimeGlobalDialogs)
  DT_NATIVE(u"runtime-global", u"browseForFile", BrowseForFileM);
  DT_NATIVE(u"runtime-global", u"browseForFolder", BrowseForFolderM);
DT_NATIVE_END(RuntimeGlobalDialogs)
