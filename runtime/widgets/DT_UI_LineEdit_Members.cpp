// The script members of ui-LineEdit: its properties, the attributes its
// ~init reads, and the code-editor operations scripts of the studio call.
#include "widgets/DT_UI_LineEdit_Win32.h"

#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "values/DT_VarDisplay.h"

namespace {

// Binds the script class ui-LineEdit to the native LineEdit: free functions adapt each script
// call, and the table at the end registers them under their script names. Each adapter recovers
// the element through LE, which casts by way of Object because self is an untyped pointer to that
// base. Property functions move one Var in or out. Methods read their arguments by name from a
// Var, fill in defaults for missing ones, and write an answer, where there is one, to the last
// parameter. Almost no editing logic lives here; conversions and defaults are what these functions
// decide.
LineEdit* LE(void* self) { return static_cast<LineEdit*>(static_cast<Object*>(self)); }

// HasElement is asked first, so a missing argument comes back as a default Var and named is not
// indexed for it.
Var Arg(Var& named, const char16_t* name) { return named.HasElement(name) ? named[name] : Var(); }
// The fallback stands in only for an argument that is absent; one that is present goes through
// GetInt32 whatever its type.
int32_t IntArg(Var& named, const char16_t* name, int32_t fallback = 0) {
  return named.HasElement(name) ? named[name].GetInt32() : fallback;
}

// The words of a list: an array of texts, or one text of blank-separated words.
std::vector<String> Words(const Var& list) {
  std::vector<String> words;
  Var copy(list);
  // Elements of an array are taken whole: an element "end if" stays one word, while the same text
  // passed as a plain string gives two.
  if (copy.IsArray()) {
    Ref<VarArray> a = copy.GetArray();
    for (int32_t i = 0; i < a->GetValueCount(); ++i)
      words.push_back(a->GetElement(i).value.GetStringW());
    return words;
  }
  const String text = copy.GetStringW();
  int32_t start = 0;
  // The loop runs one step past the last character so that the end of the text closes a word like
  // a blank does. With "if  for", i = 2 stores "if", i = 3 finds start equal to i and stores
  // nothing, and i = 7, the length, stores "for". Only the space character separates; a tab stays
  // inside its word.
  for (int32_t i = 0; i <= text.Length(); ++i) {
    if (i < text.Length() && text.GetWChars()[i] != ' ')
      continue;
    if (i > start)
      words.push_back(String(text.GetWChars() + start, i - start));
    start = i + 1;
  }
  return words;
}

Object* LineEditCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW LineEdit(); }
bool LineEditInit(void* self, AttributeSet* a, NodeId*) { return LE(self)->InitLineEdit(a); }

void GetCaptionP(void* self, Var& out) { out.SetStringW(LE(self)->GetCaption()); }
// The value passes through VarDisplayText, not GetStringW as in the other setters, so the caption
// is the display form of whatever the script assigned.
void PutCaptionP(void* self, const Var& in) { LE(self)->PutCaption(VarDisplayText(in)); }
void GetLanguageP(void* self, Var& out) { out.SetStringW(LE(self)->GetLanguageName()); }
void PutLanguageP(void* self, const Var& in) { LE(self)->SetLanguage(in.GetStringW()); }
void GetLineWrapP(void* self, Var& out) { out.SetBool(LE(self)->GetWrap()); }
void PutLineWrapP(void* self, const Var& in) { LE(self)->SetWrap(in.GetBool()); }

// entries: an array whose elements are [name, image type id] pairs or names.
void ShowAutoCompleteM(void* self, Var& named, Var&, Var&) {
  std::vector<CompletionEntry> entries;
  Var list = Arg(named, u"entries");
  // Anything but an array leaves the entries empty, and the call still goes on to the editor with
  // that empty list.
  if (list.IsArray()) {
    Ref<VarArray> a = list.GetArray();
    for (int32_t i = 0; i < a->GetValueCount(); ++i) {
      Var item = a->GetElement(i).value;
      // Declared inside the loop, so an entry given as a bare name keeps the default image and
      // does not inherit that of the pair before it.
      CompletionEntry e;
      if (item.IsArray()) {
        e.name = item[0].GetStringW();
        e.image = item[1].GetInt32();
      } else {
        e.name = item.GetStringW();
      }
      entries.push_back(e);
    }
  }
  LE(self)->ShowAutoComplete(entries, IntArg(named, u"typedLength"));
}

void ShowCallTipM(void* self, Var& named, Var&, Var&) {
  // Missing numbers become 0, so a script may leave out argIndex to mean the first argument.
  LE(self)->ShowCallTip(Arg(named, u"text").GetStringW(), IntArg(named, u"position"), IntArg(named, u"argIndex"));
}
void SetKeywords1M(void* self, Var& named, Var&, Var&) { LE(self)->SetKeywords1(Words(Arg(named, u"words"))); }
void SetKeywords2M(void* self, Var& named, Var&, Var&) { LE(self)->SetKeywords2(Words(Arg(named, u"words"))); }
void StyleLineM(void* self, Var& named, Var&, Var&) {
  LE(self)->StyleLine(IntArg(named, u"line"), Arg(named, u"style").GetStringW());
}
void GoToPosM(void* self, Var& named, Var&, Var&) { LE(self)->GoToPos(IntArg(named, u"position")); }
void GoToLineM(void* self, Var& named, Var&, Var&) { LE(self)->GoToLine(IntArg(named, u"line")); }
void GetCurrentPosM(void* self, Var&, Var&, Var& result) { result.SetInt32(LE(self)->GetCurrentPos()); }
void GetCurrentLineM(void* self, Var&, Var&, Var& result) { result.SetInt32(LE(self)->GetCurrentLine()); }
void GetCurrentColumnM(void* self, Var&, Var&, Var& result) { result.SetInt32(LE(self)->GetCurrentColumn()); }
void AppendTextM(void* self, Var& named, Var&, Var&) {
  // moveCaret is optional and counts as false when left out.
  LE(self)->AppendText(Arg(named, u"text").GetStringW(), named.HasElement(u"moveCaret") && named[u"moveCaret"].GetBool());
}
void InsertTextM(void* self, Var& named, Var&, Var&) { LE(self)->InsertText(Arg(named, u"text").GetStringW()); }
void GetLineTextM(void* self, Var& named, Var&, Var& result) {
  // The default is -1 and not 0, because 0 is a valid line number and a missing argument must stay
  // distinguishable from it.
  result.SetStringW(LE(self)->GetLineText(IntArg(named, u"line", -1)));
}
void SetReadOnlyM(void* self, Var& named, Var&, Var&) { LE(self)->SetReadOnly(Arg(named, u"flag").GetBool()); }
void FoldAllM(void* self, Var& named, Var&, Var&) { LE(self)->FoldAll(Arg(named, u"fold").GetBool()); }
void SetSelectionM(void* self, Var& named, Var&, Var&) {
  LE(self)->SetSelection(IntArg(named, u"start"), IntArg(named, u"end"));
}
void DefineMarkerM(void* self, Var& named, Var&, Var&) {
  LE(self)->DefineMarker(IntArg(named, u"marker"), IntArg(named, u"kind"), ColorRef(IntArg(named, u"color")));
}
void AddMarkerM(void* self, Var& named, Var&, Var&) { LE(self)->AddMarker(IntArg(named, u"line"), IntArg(named, u"marker")); }
void GetMarkersM(void* self, Var& named, Var&, Var& result) {
  // The markers reach the script as a signed 32-bit number, so a mask with bit 31 set reads as
  // negative there.
  result.SetInt32(int32_t(LE(self)->GetMarkers(IntArg(named, u"line"))));
}
void GetCodeHintContextM(void* self, Var& named, Var&, Var& result) {
  // The context is built in a local and handed over only on success. The caret scan fills its
  // output even when it finds no name, and the script must then see null, not a half-filled
  // object.
  Var context;
  if (LE(self)->GetCodeHintContext(context, named.HasElement(u"toWordEnd") && named[u"toWordEnd"].GetBool()))
    result = context;
  else
    result.SetNull();
}
void GetWordAtCaretM(void* self, Var&, Var&, Var& result) { result.SetStringW(LE(self)->GetWordAtCaret()); }

}  // namespace

// The "-~get" and "-~put" suffixes tie a pair of functions to one property, and "~ctor" and
// "~init" are the construction steps; the other names are plain methods. Scripts reach the
// functions through these strings, so renaming one breaks its callers without any compile error.
DT_NATIVE_BEGIN(UiLineEdit)
  DT_NATIVE(u"ui-LineEdit", u"~ctor", LineEditCtor);
  DT_NATIVE(u"ui-LineEdit", u"~init", LineEditInit);
  DT_NATIVE(u"ui-LineEdit", u"caption-~get", GetCaptionP);
  DT_NATIVE(u"ui-LineEdit", u"caption-~put", PutCaptionP);
  DT_NATIVE(u"ui-LineEdit", u"language-~get", GetLanguageP);
  DT_NATIVE(u"ui-LineEdit", u"language-~put", PutLanguageP);
  DT_NATIVE(u"ui-LineEdit", u"linewrap-~get", GetLineWrapP);
  DT_NATIVE(u"ui-LineEdit", u"linewrap-~put", PutLineWrapP);
  DT_NATIVE(u"ui-LineEdit", u"showAutoComplete", ShowAutoCompleteM);
  DT_NATIVE(u"ui-LineEdit", u"showCallTip", ShowCallTipM);
  DT_NATIVE(u"ui-LineEdit", u"setKeywords1", SetKeywords1M);
  DT_NATIVE(u"ui-LineEdit", u"setKeywords2", SetKeywords2M);
  DT_NATIVE(u"ui-LineEdit", u"styleLine", StyleLineM);
  DT_NATIVE(u"ui-LineEdit", u"goToPos", GoToPosM);
  DT_NATIVE(u"ui-LineEdit", u"goToLine", GoToLineM);
  DT_NATIVE(u"ui-LineEdit", u"getCurrentPos", GetCurrentPosM);
  DT_NATIVE(u"ui-LineEdit", u"getCurrentLine", GetCurrentLineM);
  DT_NATIVE(u"ui-LineEdit", u"getCurrentColumn", GetCurrentColumnM);
  DT_NATIVE(u"ui-LineEdit", u"appendText", AppendTextM);
  DT_NATIVE(u"ui-LineEdit", u"insertText", InsertTextM);
  DT_NATIVE(u"ui-LineEdit", u"getLineText", GetLineTextM);
  DT_NATIVE(u"ui-LineEdit", u"setReadOnly", SetReadOnlyM);
  DT_NATIVE(u"ui-LineEdit", u"foldAll", FoldAllM);
  DT_NATIVE(u"ui-LineEdit", u"setSelection", SetSelectionM);
  DT_NATIVE(u"ui-LineEdit", u"defineMarker", DefineMarkerM);
  DT_NATIVE(u"ui-LineEdit", u"addMarker", AddMarkerM);
  DT_NATIVE(u"ui-LineEdit", u"getMarkers", GetMarkersM);
  DT_NATIVE(u"ui-LineEdit", u"getCodeHintContext", GetCodeHintContextM);
  DT_NATIVE(u"ui-LineEdit", u"getWordAtCaret", GetWordAtCaretM);
DT_NATIVE_END(UiLineEdit)
