// The studio's shared pickers and the helpers around them: build messages
// as lines, one undoable value change, elements made by type name, and the
// modal choosers of files (with the offer of a path relative to one of the
// application's folders), folders, data links and image resources. Every
// form a picker makes is gone when the picker returns.
#include "studio/dialogs/AP_Common.h"

#include <algorithm>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "core/DT_Util.h"
#include "db/DT_DB_Settings.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "system/DT_COM.h"
#include "system/DT_Path.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_BrowseDialogs.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Window.h"
#include "ui/DT_UI_HAL.h"
#include "values/DT_Var.h"
#include "studio/AP_Studio.h"

// Builds forms and controls from type names, runs them modally and passes the user's choice back
// to the caller. In the image picker each button carries a formResult, which RunPickerPopup
// returns and ShowImageResourcePicker unpacks. Paths go from EditPathProperty through
// ShowPathDialog to ShowRelativePathDialog, with the "LastPath" setting remembered between runs.
// The page button handlers start from SourceOf, which yields the button and its form, and then
// look up the field to fill. A caller's text is replaced only once a choice has been confirmed.
void SetElementText(Element* element, const char16_t* property, const String& text) {
  Var value;
  value.SetStringW(text);
  element->SetProperty(property, value);
}

String FormatBuildMessage(const Var& message) {
  String text;
  String id = message.GetElementStringW(u"NodeId", u"");
  if (!id.IsEmpty()) {
    NodeGuid guid;
    guid.Parse(id);
    Ref<NodeId> node = guid.IsNull() ? nullptr : Repository::FindById(guid);
    if (node)
      text = node->GetAttribute(u"Name", String());
  }
  // -1 stands for a missing line, so a line of 0 is still written as "(0)".
  int32_t lineNumber = message.GetElementInt32(u"Line", -1);
  if (lineNumber != -1)
    text += String().Format(u"(%d)", lineNumber);
  if (!text.IsEmpty())
    text += u" : ";
  text += message.GetElementStringW(u"msgType", u"");
  text += u" : ";
  text += message.GetElementStringW(u"msgText", u"");
  return text;
}

Ref<Element> CreateUiElement(Element* parent, const String& type, std::initializer_list<UiProperty> properties) {
  Ref<Object> made = CreateInstanceByType(nullptr, type, Var(), nullptr);
  if (!made || !made->IsKindOf(u"Element")) {
    // The null return is the whole report of a type that makes no element; the status is cleared
    // so that later checks don't trip over it.
    Status::ClearError(true);
    return nullptr;
  }
  Ref<Element> element(static_cast<Element*>(made.Get()));
  // The element joins its parent before the properties are set, so each one is applied to an
  // element already in place.
  if (parent)
    parent->ChildInsert(element.Get(), nullptr, true);
  for (const UiProperty& p : properties) {
    // A null name ends the list early; entries after it are not applied.
    if (!p.name)
      break;
    Var value;
    value.SetStringW(p.value);
    element->SetProperty(String(p.name), value);
  }
  return element;
}

Ref<NodeId> GetSelectionAppRoot() { return studio::SelectionAppRoot(); }

namespace {

// Accepts null and objects of other kinds, so callers can pass the result of a failed creation or
// an arbitrary owner and test just the answer.
Form* AsForm(Object* owner) {
  return owner && owner->IsKindOf(u"Form") ? static_cast<Form*>(owner) : nullptr;
}

// The application is the scope of the expansion, so the same macro can give a different folder for
// each application.
String ExpandFor(NodeId* app, const char16_t* text) {
  MacroExpander expander;
  MacroContext context;
  context.scope = app;
  return expander.Expand(text, &context);
}

// The folder part of a path, with its final "/".
String FolderOf(const String& path) {
  // Keeps the last slash seen: "/a/b/c.txt" gives "/a/b/", and "c.txt" gives an empty text.
  int32_t slash = -1;
  for (int32_t i = 0; i < path.Length(); ++i) {
    if (path.GetAt(i) == u'/')
      slash = i;
  }
  return slash < 0 ? String() : path.Left(slash + 1);
}

// Opens a studio form modally over the owner; whether it was cancelled.
// The form is gone afterwards.
bool RunStudioForm(Form* form, Form* owner, Var& result) {
  form->Open(result, true, owner, String());
  // The cancelled state has to be read before the form is destroyed.
  bool cancelled = form->WasCancelled();
  form->Destroy();
  return cancelled;
}

void SetTextOf(Element* root, const char16_t* name, const String& text) {
  if (Ref<Element> e = root->FindElement(String(name))) {
    Var value;
    value.SetStringW(text);
    e->SetProperty(String(u"caption"), value);
  }
}

}  // namespace

bool ShowPathDialog(Object* owner, String& path, const String& filter, const String& title, const String& options,
                    bool offerRelative) {
  String start = path;
  if (start.IsEmpty())
    start = Settings::Load(nullptr, u"LastPath", Var()).GetStringW();
  if (start.IsEmpty()) {
    if (Ref<NodeId> app = GetSelectionAppRoot())
      start = ExpandFor(app.Get(), u"{w4.appdir}");
  }
  // Loading the setting or expanding the macro may have left an error. It is cleared here because
  // the check after the dialog takes any error as a failure of the dialog.
  Status::ClearError(true);
  Var chosen;
  bool confirmed = BrowseForFiles(owner, start, String(), filter, title, options, chosen);
  // Checked before the confirmation, so that a failure is shown to the user and not passed over as
  // a cancel.
  if (!Status::IsOK()) {
    studio::ShowStatusError();
    return false;
  }
  if (!confirmed)
    return false;
  path = chosen.GetStringW();
  Var folder;
  // The folder is taken from the path as chosen, before the offer below can turn it into a macro
  // form such as "{appDir}img/a.png".
  folder.SetStringW(FolderOf(path));
  Settings::Save(nullptr, u"LastPath", folder);
  if (offerRelative)
    ShowRelativePathDialog(path, owner, false);
  return true;
}

bool EditPathProperty(Object* owner, String& path, Object* propertyType) {
  String filter, title, options;
  // With any other object, or null, the three texts stay empty and the dialog opens without them.
  if (propertyType && propertyType->IsKindOf(u"TypeInfoNode")) {
    auto* info = static_cast<TypeInfoNode*>(propertyType);
    filter = info->Attr(u"PathFilter");
    title = info->Attr(u"PathTitle");
    options = info->Attr(u"PathOptions");
  }
  return ShowPathDialog(owner, path, filter, title, options, true);
}

// If {exeDir} expands to "/srv/" and {appDir} to "/srv/app/", the path "/srv/app/img/a.png"
// matches both. The longer folder wins and the result is "{appDir}img/a.png".
String RelativePathFor(const String& path, NodeId* app) {
  if (!app)
    return String();
  static const char16_t* const kMacros[] = {u"{exeDir}", u"{appDir}", u"{comDir}", u"{tmpDir}"};
  const char16_t* best = nullptr;
  int32_t bestLength = 0;
  for (const char16_t* macro : kMacros) {
    String folder = ExpandFor(app, macro);
    int32_t n = folder.Length();
    // An empty expansion would match every path, so it is skipped. For folders of equal length the
    // macro listed first is kept, and case is ignored in the comparison.
    if (n == 0 || n > path.Length() || n <= bestLength || !path.Left(n).EqualsNoCase(folder))
      continue;
    best = macro;
    bestLength = n;
  }
  return best ? String(best) + path.Mid(bestLength) : String();
}

void ShowRelativePathDialog(String& path, Object* owner, bool silent) {
  Ref<NodeId> app = GetSelectionAppRoot();
  // Without a selected application this is empty too, and the path stays as it is.
  String relative = RelativePathFor(path, app.Get());
  if (relative.IsEmpty())
    return;
  if (silent) {
    path = relative;
    return;
  }
  // When the studio isn't up or the form can't be made, the path keeps its absolute form.
  Ref<Object> made = studio::IsUp() ? studio::ShowStudioForm(u"frmRelPath", owner) : nullptr;
  Form* form = AsForm(made.Get());
  if (!form)
    return;
  SetTextOf(form, u"efCur", path);
  SetTextOf(form, u"efAdjusted", relative);
  Var result;
  // Whatever was typed into the adjusted field, the computed form is taken.
  if (!RunStudioForm(form, AsForm(owner), result))
    path = relative;
}

// The path serves both as the dialog's starting folder and as the answer; it is unchanged when
// false is returned.
bool AskForFolder(Object* owner, String& path, const String& title) {
  Var args, chosen;
  if (owner)
    args[u"formOwner"].SetObject(owner);
  args[u"path"].SetStringW(path);
  args[u"title"].SetStringW(title);
  args[u"options"].SetStringW(String(u"edit|new"));
  if (!ShowFolderDialog(args, chosen))
    return false;
  path = chosen.GetStringW();
  return true;
}

// Drives the chooser by name through its dispatch interface: the owner's window goes to "HWND",
// "PromptNew" runs the dialog and answers a connection object, and the text comes from that
// object's "ConnectionString". The caller's connection is written only at the very end.
bool ShowDataLinksDialog(Object* owner, String& connection) {
  plat::ClassId classId;
  plat::ParseClassId(u"{2206CDB2-19C1-11D1-89E0-00C04FD7A829}", &classId);
  plat::AutoObject* made = nullptr;
  Status::ClearError(true);
  if (!CreateDispatchObject(classId, &made) || !made) {
    // The code is saved before the status is cleared, as the message below still needs it.
    int32_t code = Status::GetErrorValue();
    Status::ClearError(true);
    ShowMessageBox(String().Format(u"Failed to load the DataLinks dialog! (HR=0x%08x)\nRe-install your ADO components "
                                   u"and try again.",
                                   uint32_t(code)),
                   MbkError, MbkOk);
    return false;
  }
  ComPtr links;
  links.Attach(made);
  Var handle, ignored;
  Form* form = AsForm(owner);
  handle.SetInt64(form ? int64_t(reinterpret_cast<intptr_t>(form->GetNativeWindow())) : 0);
  // Set before "PromptNew", since the dialog needs its parent window when it appears; the handle
  // is 0 when the owner isn't a form.
  ComDispatchInvoke(links.Get(), String(u"HWND"), plat::AI_PROPERTYPUT, handle, ignored, true);
  Var answer;
  ComDispatchInvoke(links.Get(), String(u"PromptNew"), plat::AI_METHOD, Var(), answer, true);
  studio::ShowStatusError();
  ComPtr connectionObject;
  connectionObject.QueryDispatch(answer.GetCOMObject());
  // A prompt that answers no object, as after a cancel, leaves the connection unchanged.
  if (!connectionObject.Exists())
    return false;
  Var text;
  if (ComDispatchInvoke(connectionObject.Get(), String(u"ConnectionString"), plat::AI_PROPERTYGET, Var(), text,
                        false) != 0) {
    Status::ClearError(true);
    return false;
  }
  String value = text.GetStringW();
  // An empty connection string counts as nothing chosen.
  if (value.IsEmpty())
    return false;
  connection = value;
  return true;
}

std::vector<Ref<NodeId>> CollectImageResources(NodeId* app) {
  std::vector<Ref<NodeId>> found;
  if (!app)
    return found;
  // An explicit stack takes the place of recursion, so the depth of the document doesn't load the
  // call stack.
  std::vector<Ref<NodeId>> stack{Ref<NodeId>(app)};
  // Depth first, in document order.
  while (!stack.empty()) {
    Ref<NodeId> node = stack.back();
    stack.pop_back();
    std::vector<Ref<NodeId>> children;
    for (Ref<NodeId> c = node->GetFirstChild(); c; c = c->GetNextSibling())
      children.push_back(c);
    // Pushed in reverse because the stack hands back the last one first: children A, B, C go in as
    // C, B, A and come out as A, B, C.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back(*it);
    if (node.Get() != app && node->GetType().EqualsNoCase(u"rsc-Image"))
      found.push_back(node);
  }
  // Ordered by name without case; a name that repeats an earlier one but
  // for case keeps its place after the ordered ones.
  std::vector<Ref<NodeId>> ordered, repeats;
  for (const Ref<NodeId>& n : found) {
    String name = n->GetAttribute(u"Name", String());
    // Only the names already kept are compared. "Beta", "alpha", "ALPHA" in document order end as
    // "alpha", "Beta", "ALPHA". Exact duplicates go to the repeats as well, and so does a second
    // node without a name.
    bool repeated = std::any_of(ordered.begin(), ordered.end(), [&](const Ref<NodeId>& o) {
      return o->GetAttribute(u"Name", String()).EqualsNoCase(name);
    });
    (repeated ? repeats : ordered).push_back(n);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const Ref<NodeId>& a, const Ref<NodeId>& b) {
    return a->GetAttribute(u"Name", String()).CompareNoCase(b->GetAttribute(u"Name", String())) < 0;
  });
  ordered.insert(ordered.end(), repeats.begin(), repeats.end());
  return ordered;
}

// Returns the popup and gives the scrolling group inside it through list, to which the caller adds
// its choices. The popup sizes itself to its content, so listWidth in effect sets its width.
Ref<Element> CreatePickerPopup(Object* owner, const char16_t* listWidth, Ref<Element>& list) {
  Ref<Element> popup = CreateUiElement(nullptr, u"ui-Form",
                                       {{u"style", u"popup"}, {u"size", u"sizetofit"}, {u"font", u"Arial;8pt"}});
  Form* form = AsForm(popup.Get());
  if (!form)
    return nullptr;
  // The shade of the owner's colour scheme, else the popup's own.
  Ref<HAL> hal = AsForm(owner) ? AsForm(owner)->GetHAL() : form->GetHAL();
  String shade;
  if (hal)
    shade = FormatColor(hal->GetSchemeColor(FindColorName(u"GroupShadeBoxBackground")));
  list = CreateUiElement(form, u"ui-Group",
                         {{u"childMargin", u"2"},
                          {u"childPadding", u"3"},
                          {u"width", listWidth},
                          {u"height", u"400"},
                          {u"overflow", u"scroll"},
                          {u"bkColor", shade}});
  // A popup without its list is of no use to the caller, so it is dropped and null is returned.
  return list ? popup : nullptr;
}

Ref<Element> AddPickerChoice(Element* parent, const String& caption, const Var& result, bool alignLeft) {
  Ref<Element> button = CreateUiElement(parent, u"ui-PushButton",
                                        {{u"caption", caption},
                                         {u"isFlat", u"true"},
                                         {u"hasRollover", u"true"},
                                         {u"width", u"100%"},
                                         {u"isClose", u"true"}});
  if (!button)
    return nullptr;
  if (alignLeft)
    SetElementText(button.Get(), u"textAlign", u"left");
  // Set apart from the properties above because those carry only texts, while a result can be a
  // whole record. "isClose" makes a click end the modal run with this value.
  button->SetProperty(String(u"formResult"), result);
  return button;
}

// The result is filled while the form is open and stays unset if no choice closed it, which
// callers use to recognise a dismissal.
Var RunPickerPopup(Element* popup, Object* owner) {
  Var result;
  Form* form = AsForm(popup);
  if (!form)
    return result;
  form->Open(result, true, AsForm(owner), String());
  form->Destroy();
  return result;
}

Ref<Element> MakeImagePickerForm(Object* owner, NodeId* app) {
  Ref<Element> list;
  Ref<Element> popup = CreatePickerPopup(owner, u"300", list);
  if (!popup)
    return nullptr;
  // Each choice answers a record with an "Image" entry. "<None>" does so too, with an empty name,
  // which keeps it distinct from closing the popup without a choice.
  auto addButton = [](Element* parent, const String& caption, const String& image) {
    Var result;
    result[u"Image"].SetStringW(image);
    AddPickerChoice(parent, caption, result, true);
  };
  addButton(list.Get(), u"<None>", String());
  for (const Ref<NodeId>& node : CollectImageResources(app)) {
    String name = node->GetAttribute(u"Name", String());
    Ref<Element> row = CreateUiElement(list.Get(), u"ui-Group",
                                       {{u"width", u"100%"}, {u"childPadding", u"3"}, {u"childAlign", u"Middle"}});
    // A row that can't be made costs just that image; the remaining ones are still listed.
    if (!row)
      continue;
    Ref<Element> picture = CreateUiElement(row.Get(), u"ui-Picture",
                                           {{u"width", u"48"}, {u"bkColor", u"#ffffff"}, {u"border", u"true"}});
    Ref<Object> image = CreateInstanceFromNode(node.Get(), Var(), true);
    // If the image can't be created, the row keeps its blank picture and the name can still be
    // chosen.
    if (picture && image) {
      Var value;
      value.SetObject(image.Get());
      picture->SetProperty(String(u"image"), value);
    }
    addButton(row.Get(), name, name);
  }
  return popup;
}

bool ShowImageResourcePicker(Object* owner, String& imageName) {
  Ref<Element> popup = MakeImagePickerForm(owner, GetSelectionAppRoot().Get());
  if (!popup)
    return false;
  Var result = RunPickerPopup(popup.Get(), owner);
  // An unset result means the popup was dismissed, and imageName keeps its old value. "<None>"
  // passes this test and empties it.
  if (!result.IsArray())
    return false;
  imageName = result.GetElementStringW(u"Image", u"");
  return true;
}

// --- the property pages' buttons -------------------------------------------------------------

namespace {

// Both members are counted references, so the button and its form stay alive while a handler runs
// a modal dialog.
struct ButtonEvent {
  Ref<Element> button;
  Ref<Element> form;
};

// The form is set only after the button has been found, so a handler that has checked the form may
// use the button without a further test.
ButtonEvent SourceOf(EventRecord& event) {
  ButtonEvent out;
  Ref<Object> element = event.GetArgs().GetElementObject(u"SourceElement");
  if (!element || !element->IsKindOf(u"Element"))
    return out;
  out.button = static_cast<Element*>(element.Get());
  out.form = out.button->GetForm(false);
  return out;
}

// Empty both when the element has no repository node and when the attribute is missing.
String NodeAttribute(Element* element, const char16_t* name) {
  Ref<NodeId> node = element->GetNode();
  return node ? node->GetAttribute(String(name), String()) : String();
}

void TakeValue(Element* target, const String& text) {
  Var value;
  value.SetStringW(text);
  target->SetProperty(String(u"caption"), value);
  target->SetDirty(true);
}

}  // namespace

// Prepares the dialog without opening it. The caller opens it, passes it to TakeTextZoomResult and
// then destroys it.
Ref<Form> MakeTextZoomDialog(Element* button, Element* target, Element* owner) {
  Ref<Object> made = studio::ShowStudioForm(u"frmTextZoom", owner);
  Ref<Form> dialog(AsForm(made.Get()));
  Ref<Element> editor = dialog ? dialog->FindLineEdit(String(u"leText")) : nullptr;
  if (!editor) {
    // A form lacking the editor is destroyed here, because the null answer gives the caller
    // nothing to clean up.
    if (dialog)
      dialog->Destroy();
    return nullptr;
  }
  String language = NodeAttribute(button, u"_Language");
  // Without a language on the button's node, the editor keeps the one it was created with.
  if (!language.IsEmpty()) {
    Var lexer;
    lexer.SetStringW(language);
    editor->SetProperty(String(u"language"), lexer);
  }
  Var wrap, text, caption;
  wrap.SetBool(ParseBool(NodeAttribute(button, u"_LineWrap").GetWChars()));
  editor->SetProperty(String(u"linewrap"), wrap);
  text.SetStringW(target->GetValueString());
  editor->SetProperty(String(u"caption"), text);
  caption.SetStringW(NodeAttribute(button, u"_Caption"));
  dialog->SetProperty(String(u"caption"), caption);
  return dialog;
}

// Must run after the dialog has closed but before it is destroyed, as it reads the editor and the
// cancelled state. On a cancel the target is neither changed nor marked.
void TakeTextZoomResult(Form* dialog, Element* target) {
  Ref<Element> editor = dialog->FindLineEdit(String(u"leText"));
  if (editor && !dialog->WasCancelled())
    TakeValue(target, editor->GetCaption());
}

void OnZoomTextClicked(EventRecord& event) {
  ButtonEvent source = SourceOf(event);
  if (!source.form)
    return;
  Ref<Element> target = source.form->FindElement(NodeAttribute(source.button.Get(), u"_Target"));
  // The dialog is made only when the page really has the named field, so nothing is shown that
  // would have nowhere to put its text.
  Ref<Form> dialog = target ? MakeTextZoomDialog(source.button.Get(), target.Get(), source.form.Get()) : nullptr;
  if (!dialog)
    return;
  Var result;
  dialog->Open(result, true, AsForm(source.form.Get()), String());
  TakeTextZoomResult(dialog.Get(), target.Get());
  dialog->Destroy();
  // Once the dialog is gone the focus goes to the edited field. The check also makes the cast
  // valid, as not every element is a window.
  if (target->IsWindow())
    static_cast<Window*>(target.Get())->SetFocus();
}

void OnDataLinkClicked(EventRecord& event) {
  ButtonEvent source = SourceOf(event);
  if (!source.form)
    return;
  String connection;
  if (!ShowDataLinksDialog(source.form.Get(), connection))
    return;
  // The field is looked up after the chooser closes; if the page has no field of that name, the
  // chosen string is dropped.
  if (Ref<Element> target = source.form->FindElement(NodeAttribute(source.button.Get(), u"_Target")))
    TakeValue(target.Get(), connection);
}

void OnColorBrowseClicked(EventRecord& event) {
  ButtonEvent source = SourceOf(event);
  // Works on a fixed field name, unlike the two handlers above, which read the name from the
  // button's "_Target".
  Ref<Element> field = source.form ? source.form->FindElement(String(u"efFontColor")) : nullptr;
  if (!field)
    return;
  // The current caption goes in as the starting colour, and the same variable brings back the
  // chosen one.
  String color = field->GetCaption();
  Form* form = AsForm(source.form.Get());
  if (!ChooseColorDialog(form ? reinterpret_cast<uintptr_t>(form->GetNativeWindow()) : 0, color))
    return;
  Var value;
  value.SetStringW(color);
  field->SetValue(value);
}
