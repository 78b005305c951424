// The studio's Library panel (see the header): the pages, the history, the
// index and the elements built from them.
#include "studio/library/AP_LibraryPanel.h"
#include "core/DT_KeepAlive.h"

#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_HiveImage.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "studio/AP_Studio.h"
#include "studio/panels/AP_Panels.h"
#include "studio/script/AP_ScriptNode.h"
#include "studio/script/AP_TypeMgr.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "values/DT_Var.h"
#include "widgets/DT_UI_Group_Win32.h"
#include "widgets/DT_UI_TreeView_Win32.h"

#include "platform/ui/Clipboard.h"

#include <set>

namespace {

using Props = std::vector<std::pair<String, String>>;

// Lays out documentation pages as trees of plain LibElement descriptions and turns them into live
// elements on the panel's index, browse and search tabs. A topic enters LibraryHistory, is
// resolved to an identifier, described by LibraryPageBuilder and made real by Realize. Realize
// keeps the address of a description that carries a link or an example in m_links, where OnEvent
// finds it on a click. Descriptions must therefore outlive their elements, and ClearLinks has to
// run before they are freed. Init comes first; after it, Refresh does the work of whichever tab is
// current.
const char16_t kBodyFont[] = u";7pt";
const char16_t kTitleFont[] = u";8pt;bold;";
const char16_t kNameFont[] = u";8pt;;italic";

// The first attribute with that name wins, ignoring case. A missing attribute gives an empty
// string, just as an empty one does.
String AttrOf(const HiveSourceNode& node, const char16_t* name) {
  for (uint32_t i = 0; i < node.GetAttributeCount(); ++i)
    if (String(node.GetAttributeName(i).c_str()).EqualsNoCase(name))
      return String(node.GetAttributeText(i).c_str());
  return String();
}

String Trimmed(const std::u16string& text) {
  String out(text.c_str());
  return out.Trim();
}

String Quoted(const Var& value) { return u"\"" + value.GetStringW() + u"\""; }

// A ColorRef holds red in its lowest byte, so the bytes are written from the low end up:
// 0x000000FF becomes "#ff0000".
String Hex(ColorRef c) {
  String out;
  out.Format(u"#%02x%02x%02x", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF), unsigned((c >> 16) & 0xFF));
  return out;
}

}  // namespace

// --- Element descriptions ----------------------------------------------------

LibElement& LibElement::Add(const char16_t* elementType, Props properties) {
  // The reference returned is to the newest child in this element's list. Callers here finish with
  // one child before adding its next sibling, and new code should keep to that, because adding to
  // the list may move the children it already holds.
  children.emplace_back();
  LibElement& child = children.back();
  child.type = elementType;
  child.props = std::move(properties);
  return child;
}

// The loop runs to the end, so the last of several equal names wins. That matches Realize, which
// sets the properties in list order.
String LibElement::Prop(const char16_t* name) const {
  String value;
  for (const auto& [key, text] : props)
    if (key.EqualsNoCase(name))
      value = text;
  return value;
}

// --- Shared rules ------------------------------------------------------------

String GetLibraryIcon(IdentifierTI* identifier) {
  if (!identifier)
    return String();
  // The casts below rely on the kind naming the concrete class. An unknown kind gives an empty
  // name, which the page header and the index take to mean no picture.
  switch (identifier->GetKind()) {
    case IdentifierProperty:
      return static_cast<PropertyTI*>(identifier)->IsReadOnly() ? u"LibIconPropertyRO" : u"LibIconPropertyRW";
    case IdentifierMethod: return u"LibIconFunction";
    case IdentifierConstant: return u"LibIconConstant";
    case IdentifierInterface:
      return static_cast<InterfaceTI*>(identifier)->IsNewable() ? u"LibIconObjectNewable" : u"LibIconObject";
    case IdentifierNamespace: return u"LibIconNamespace";
    case IdentifierEnum: return u"LibIconEnum";
    case IdentifierEvent: return u"LibIconEvent";
    case IdentifierInstance: return u"LibIconNamespace";
    default: return String();
  }
}

// Derives the fill and border of the shaded boxes from one scheme colour by darkening each
// channel, 5 percent for the fill and 30 percent for the border. A channel of 200 becomes 190 and
// 140, so a grey of 200 gives "#bebebe" and "#8c8c8c".
void LibraryShadeColors(ColorRef scheme, String& background, String& edge) {
  auto shade = [scheme](int32_t percent) {
    int32_t parts[3];
    for (int i = 0; i < 3; ++i) {
      const int32_t c = int32_t((scheme >> (8 * i)) & 0xFF);
      parts[i] = c + MulDiv(-c, percent, 100);
    }
    return ColorRef(uint32_t(parts[0]) | uint32_t(parts[1]) << 8 | uint32_t(parts[2]) << 16);
  };
  background = Hex(shade(5));
  edge = Hex(shade(30));
}

// Windows clipboard text ends its lines with CR LF. A CR is put before a line feed that lacks one,
// and existing pairs stay as they are, so "a\nb\r\nc" becomes "a\r\nb\r\nc".
String ExampleClipboardText(const String& text) {
  String out;
  for (int i = 0; i < text.Length(); ++i) {
    const char16_t c = text.GetAt(i);
    if (c == u'\n' && (i == 0 || text.GetAt(i - 1) != u'\r'))
      out += u'\r';
    out += c;
  }
  return out;
}

// Searches namespaces recursively but does not enter interfaces or follow instances. There is no
// record of visited containers, so it relies on namespaces not containing themselves. A null
// namespace counts as empty.
void CollectDerivedTypes(const String& baseName, TypeNamespace* ns, std::vector<LibraryEntry>& list) {
  const int32_t count = ns ? ns->GetMemberCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    Ref<IdentifierTI> member = ns->GetMember(i);
    if (!member)
      continue;
    if (member->GetKind() == IdentifierInterface) {
      auto* type = static_cast<InterfaceTI*>(member.Get());
      // The base type is left out by its full name, so it is not listed as its own descendant
      // whatever IsDerivedFrom answers for it.
      if (type->IsDerivedFrom(baseName) && !type->GetFullName().EqualsNoCase(baseName))
        AddSearchEntry(type, list);
    } else if (member->GetKind() == IdentifierNamespace) {
      CollectDerivedTypes(baseName, static_cast<TypeNamespace*>(member.Get()), list);
    }
  }
}

// --- History -----------------------------------------------------------------

bool LibraryHistory::Show(const String& topic, const String& shownTopic) {
  // The comparison is with the topic on screen, not with the current history entry. False tells
  // ShowTopic that there is nothing to refresh.
  if (topic.EqualsNoCase(shownTopic))
    return false;
  // Showing a new topic drops the forward part of the history. With four topics and m_current at
  // 1, the list is cut to two, the new topic becomes the third and m_current moves to 2.
  m_topics.resize(size_t(m_current + 1));
  m_topics.push_back(topic);
  m_current = int32_t(m_topics.size()) - 1;
  return true;
}

// Only the position moves here. The caller refreshes the panel afterwards, and ShowBrowsePage then
// reads the new current topic.
bool LibraryHistory::GoBack() {
  if (!HasPrevious())
    return false;
  --m_current;
  return true;
}

bool LibraryHistory::GoForward() {
  if (!HasNext())
    return false;
  ++m_current;
  return true;
}

// --- Pages -------------------------------------------------------------------

LibraryPageBuilder::LibraryPageBuilder(bool hasPrevious, bool hasNext, ColorRef shadeScheme)
    : m_hasPrevious(hasPrevious), m_hasNext(hasNext) {
  // The shades are worked out once, since the syntax and example boxes of the page share them.
  // Navigation and content are separate trees because the panel puts them in two regions, of which
  // just the content scrolls.
  LibraryShadeColors(shadeScheme, m_shade, m_edge);
  m_nav.type = u"ui-Group";
  m_content.type = u"ui-Group";
}

// The outer group holds the title above an inner group, and the inner one is returned for the
// caller to fill. With flow the items run on in a line and wrap, as comma-separated type names
// need; without it they are stacked from the left.
LibElement& LibraryPageBuilder::AddSection(LibElement& parent, const String& title, bool flow) {
  LibElement& outer = parent.Add(u"ui-Group", {{u"Width", u"100%"}, {u"childPadding", u"4"}});
  outer.Add(u"ui-StaticText", {{u"Caption", title}, {u"Font", u";8pt;bold"}});
  return outer.Add(u"ui-Group", {{u"Width", u"100%"},
                                 {u"ChildAlign", flow ? u"bottom" : u"left"},
                                 {u"wrap", flow ? u"true" : u"false"},
                                 {u"ChildLeftMargin", u"10"}});
}

void LibraryPageBuilder::AddParagraph(LibElement& parent, const String& text, bool indent) {
  // Indenting takes a group of its own, because the left margin is a property of the group around
  // the text.
  LibElement& target = indent ? parent.Add(u"ui-Group", {{u"Width", u"100%"}, {u"ChildLeftMargin", u"10"}}) : parent;
  target.Add(u"ui-StaticText", {{u"Caption", text}, {u"Font", kBodyFont}, {u"multiline", u"true"}, {u"Width", u"100%"}});
}

void LibraryPageBuilder::AddLink(LibElement& parent, const String& caption, const String& font, const String& topic) {
  // The "link" property only tells the text element that it is a link. The topic itself goes into
  // the description's link field, which Realize registers and OnEvent reads on a click.
  parent.Add(u"ui-StaticText", {{u"caption", caption}, {u"font", font}, {u"link", u"true"}}).link = topic;
}

// An indented description line under a listed item.
void LibraryPageBuilder::AddDescribed(LibElement& parent, const String& description) {
  LibElement& indent = parent.Add(u"ui-Group", {{u"Width", u"100%"}, {u"ChildLeftMargin", u"10"}});
  if (!description.IsEmpty())
    indent.Add(u"ui-StaticText",
               {{u"Width", u"100%"}, {u"Caption", description}, {u"Font", kBodyFont}, {u"multiline", u"true"}});
}

void LibraryPageBuilder::AddNavigationButtons(LibElement& parent) {
  // When either direction is possible both buttons are added, with the impossible one disabled, so
  // they keep their places. A page without any history gets no separator either.
  if (!m_hasPrevious && !m_hasNext)
    return;
  parent.Add(u"ui-Separator", {{u"Height", u"13"}});
  // Picture buttons: the tooltip names each.
  auto button = [&parent](bool enabled, const char16_t* image, const char16_t* tip, const char16_t* link) {
    parent
        .Add(u"ui-PushButton", {{u"Enabled", enabled ? u"true" : u"false"},
                                {u"IsFlat", u"True"},
                                {u"HasRollover", u"true"},
                                {u"Image", image},
                                {u"imageAlign", u"left"},
                                {u"tooltipText", tip}})
        .link = link;
  };
  // These two links are commands rather than topics. FollowLink compares them by name before
  // treating a link as a topic, so both places must change together.
  button(m_hasPrevious, u"NavBackIcon", u"Back", u"__back");
  button(m_hasNext, u"NavNextIcon", u"Forward", u"__next");
}

void LibraryPageBuilder::AddRemarks(LibElement& parent, IdentifierTI* identifier) {
  const String text = identifier->GetText();
  if (text.IsEmpty())
    return;
  AddParagraph(AddSection(parent, u"Remarks", false), text, true);
}

void LibraryPageBuilder::AddExamples(LibElement& parent, IdentifierTI* identifier) {
  // The examples are gathered before anything is added, so that an identifier without examples
  // gets no empty section.
  std::vector<TypeLibNodePtr> examples;
  if (TypeLibNodePtr node = identifier->GetNode())
    for (TypeLibNodePtr c = node->GetFirstChild(); c; c = c->GetNextSibling())
      if (String(c->GetType().c_str()).EqualsNoCase(u"Example"))
        examples.push_back(c);
  if (examples.empty())
    return;
  LibElement& section = AddSection(parent, u"Examples", false);
  // Appended to the properties AddSection has already set on the inner group, so it spaces the
  // examples within this section alone.
  section.props.emplace_back(u"ChildPadding", u"4");
  for (const TypeLibNodePtr& example : examples) {
    LibElement& row =
        section.Add(u"ui-Group", {{u"ChildAlign", u"bottom"}, {u"Width", u"100%"}, {u"childMargin", u"0"}});
    row.Add(u"ui-StaticText", {{u"Caption", AttrOf(*example, u"Caption")},
                               {u"Font", u";7pt;bold"},
                               {u"width", u"100%"},
                               {u"multiline", u"true"}});
    // The button carries the example's node instead of a link. CopyExample reads the text from
    // that node, so the clipboard gets the code as stored, not the trimmed copy with widened tabs
    // shown below.
    row.Add(u"ui-PushButton", {{u"isFlat", u"true"},
                               {u"image", u"imgClipboard"},
                               {u"hasRollover", u"true"},
                               {u"tooltipText", u"Copies this example to the clipboard"}})
        .example = example;
    LibElement& box = section.Add(u"ui-Group", {{u"ChildAlign", u"bottom"},
                                                {u"Width", u"100%"},
                                                {u"bkColor", m_shade},
                                                {u"edgeType", u"solid"},
                                                {u"edgeColor", m_edge},
                                                {u"ChildMargin", u"3"},
                                                {u"wrap", u"true"}});
    String code = Trimmed(example->GetText());
    // Tabs become three spaces for display only.
    code.ReplaceAll(u"\t", u"   ");
    box.Add(u"ui-StaticText",
            {{u"Caption", code}, {u"Font", u"Courier New;8pt"}, {u"multiline", u"true"}, {u"width", u"100%"}});
  }
}

// The identifier must not be null; ShowBrowsePage checks that first. The header goes in before the
// sections because it also adds the description, which has to stand at the top of the content. A
// kind without a case gets the header alone.
void LibraryPageBuilder::BuildPage(IdentifierTI* identifier) {
  BuildPageHeader(identifier);
  switch (identifier->GetKind()) {
    case IdentifierProperty: BuildPropertyPage(identifier); break;
    case IdentifierMethod: BuildMethodPage(identifier); break;
    case IdentifierConstant: BuildConstantPage(identifier); break;
    case IdentifierInterface: BuildInterfacePage(identifier); break;
    case IdentifierNamespace:
      BuildMemberSections(static_cast<TypeNamespace*>(identifier));
      AddRemarks(m_content, identifier);
      break;
    case IdentifierEnum: BuildEnumPage(identifier); break;
    case IdentifierEvent: BuildEventPage(identifier); break;
    case IdentifierInstance: BuildInstancePage(identifier); break;
    default: break;
  }
}

void LibraryPageBuilder::BuildPageHeader(IdentifierTI* identifier) {
  std::vector<TypeNamespace*> owners;
  for (TypeNamespace* owner = identifier->GetOwner(); owner; owner = owner->GetOwner()) {
    const String name = owner->GetName();
    if (name.IsEmpty() || IsLibraryRootName(name))
      break;
    // Inserting at the front turns the walk from inner to outer into reading order. For Total in
    // Order in Sales below app, the list becomes Sales, Order, and the title line reads
    // "Sales.Order.Total" with the two owners as links.
    owners.insert(owners.begin(), owner);
  }
  LibElement& block =
      m_nav.Add(u"ui-Group", {{u"ChildAlign", u"Middle"}, {u"Width", u"100%"}, {u"ChildPadding", u"1"}});
  LibElement& line = block.Add(u"ui-Group", {{u"ChildAlign", u"Bottom"}, {u"Width", u"100%"}, {u"wrap", u"true"}});
  for (size_t i = 0; i < owners.size(); ++i) {
    if (i > 0)
      line.Add(u"ui-StaticText", {{u"Caption", u"."}, {u"Font", kTitleFont}});
    AddLink(line, owners[i]->GetName(), kTitleFont, owners[i]->QualifyName(String()));
  }
  if (!owners.empty())
    line.Add(u"ui-StaticText", {{u"Caption", u"."}, {u"Font", kTitleFont}});
  line.Add(u"ui-StaticText", {{u"Caption", identifier->GetName()}, {u"Font", kTitleFont}});

  String label, icon = GetLibraryIcon(identifier);
  switch (identifier->GetKind()) {
    case IdentifierProperty: label = u" Property"; break;
    case IdentifierMethod: label = u" Function"; break;
    case IdentifierConstant: label = u" Constant"; break;
    case IdentifierInterface: {
      label = u" Object";
      const String prefix = static_cast<InterfaceTI*>(identifier)->GetPrefix();
      if (!prefix.IsEmpty())
        label += u" (" + prefix + u")";
      break;
    }
    case IdentifierNamespace: label = u" Namespace"; break;
    case IdentifierEnum: label = u" Enum"; break;
    case IdentifierEvent: label = u" Event"; break;
    // An instance is presented to the reader as a read-only property, so the namespace icon that
    // GetLibraryIcon gives it is replaced here. Its own page then links to the target type.
    case IdentifierInstance:
      label = u" Property";
      icon = u"LibIconPropertyRO";
      break;
    default: break;
  }
  if (!label.IsEmpty())
    line.Add(u"ui-StaticText", {{u"Caption", label}, {u"Font", u";8pt"}});
  if (!icon.IsEmpty())
    block.Add(u"ui-Picture", {{u"Image", icon}});
  AddNavigationButtons(block);
  const String description = identifier->GetDescription();
  if (!description.IsEmpty())
    m_content.Add(u"ui-StaticText",
                  {{u"width", u"100%"}, {u"Caption", description}, {u"Font", kBodyFont}, {u"multiline", u"true"}});
}

// The type is described by the first rule that fits: an enum is linked, a special kind of value
// shows its format, and any other type name is looked up in the library. The order matters, since
// a named type is only looked up when no format was chosen.
void LibraryPageBuilder::BuildPropertyPage(IdentifierTI* identifier) {
  auto* property = static_cast<PropertyTI*>(identifier);
  LibElement& section = AddSection(m_content, u"Type", true);
  const String type = property->GetType();
  if (Ref<EnumTI> enumeration = property->GetEnum()) {
    section.Add(u"ui-StaticText", {{u"Caption", u"Enum: "}, {u"Font", kBodyFont}});
    AddLink(section, enumeration->GetName(), kBodyFont, enumeration->GetFullName());
  } else {
    String format;
    if (property->IsBoolType())
      format = u"Boolean - true or false.";
    else if (property->IsColorType())
      format = u"Color - \"#<rr><gg><bb>\"";
    else if (property->IsFontType())
      format = u"Font - \"[face];[height];[weight];[style];[color]\"";
    else if (property->IsDataLinkType())
      format = u"DataLink - \"<Microsoft ADO DataLink>\"";
    else if (property->IsPathType())
      format = u"Path - \"<Path containing optional {}>\"";
    else if (type.IsEmpty())
      format = u"Unspecified";
    // An empty format means that the property has a type name without a special format. The name
    // becomes a link when the library knows an identifier of any kind by it, and plain text
    // otherwise.
    if (!format.IsEmpty()) {
      section.Add(u"ui-StaticText",
                  {{u"Width", u"100%"}, {u"Multiline", u"true"}, {u"Caption", format}, {u"Font", kBodyFont}});
    } else if (Ref<IdentifierTI> found = FindLibraryIdentifier(type, IdentifierUnknown)) {
      AddLink(section, found->GetFullName(), kBodyFont, found->GetFullName());
    } else {
      AddParagraph(section, type, true);
    }
  }
  LibElement& access = AddSection(m_content, u"Access", true);
  access.Add(u"ui-StaticText", {{u"Caption", property->IsReadOnly() ? u"Read Only" : u"Read/Write"}, {u"Font", kBodyFont}});
  AddRemarks(m_content, identifier);
  AddExamples(m_content, identifier);
}

// Writes the call as it would be typed, then a parameter list that starts with the object itself,
// then the return type. Arguments a and b with a variable tail give "<object>.Name(a, b, ...);".
void LibraryPageBuilder::BuildMethodPage(IdentifierTI* identifier) {
  auto* method = static_cast<MethodTI*>(identifier);
  const int32_t count = method->GetArgCount();
  LibElement& syntax = AddSection(m_content, u"Syntax", false);
  LibElement& box = syntax.Add(u"ui-Group", {{u"ChildAlign", u"top"},
                                             {u"Width", u"100%"},
                                             {u"bkColor", m_shade},
                                             {u"edgeType", u"solid"},
                                             {u"edgeColor", m_edge},
                                             {u"ChildMargin", u"3"},
                                             {u"wrap", u"true"}});
  // Each piece is a text element of its own in a wrapping box, so a long call can break between
  // pieces.
  auto code = [&box](const String& text) { box.Add(u"ui-StaticText", {{u"Font", u"Verdana;8pt"}, {u"Caption", text}}); };
  code(u"<object>.");
  code(method->GetName());
  code(u"(");
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0)
      code(u", ");
    code(method->GetArg(i)->GetName());
  }
  if (method->IsVariableArgs()) {
    // A method with nothing but variable arguments shows "(...)" without a leading comma.
    if (count > 0)
      code(u", ");
    code(u"...");
  }
  code(u");");

  LibElement& params = AddSection(m_content, u"Parameters", false);
  LibElement& object = params.Add(u"ui-Group", {{u"Width", u"100%"}});
  object.Add(u"ui-StaticText", {{u"Caption", u"<object>"}, {u"Font", kNameFont}});
  String instance;
  TypeNamespace* owner = method->GetOwner();
  // The format needs a string even when the method has no owner, so an empty one stands in for the
  // missing name.
  instance.Format(u"A valid %s object instance.", owner ? owner->GetName().GetWChars() : u"");
  AddDescribed(object, instance);
  for (int32_t i = 0; i < count; ++i) {
    Ref<ArgTI> arg = method->GetArg(i);
    LibElement& row = params.Add(u"ui-Group", {{u"Width", u"100%"},
                                               {u"ChildPadding", u"3px"},
                                               {u"ChildAlign", u"Middle"},
                                               {u"ChildTopMargin", u"5"}});
    row.Add(u"ui-StaticText", {{u"Caption", arg->GetName()}, {u"Font", kNameFont}});
    const String type = arg->GetType();
    const int32_t defaultType = arg->GetDefault().GetType();
    // Uninitialised and null both count as having no default, so a default of null is not shown on
    // the page.
    const bool hasDefault = defaultType != VarTypeUninit && defaultType != VarTypeNull;
    // The parentheses appear only when there is something to put in them. An optional argument of
    // type T with default 5 reads "( T optional default:5 )", built from one text element per
    // part.
    if (!type.IsEmpty() || arg->IsOptional() || hasDefault) {
      auto text = [&row](const String& caption) { row.Add(u"ui-StaticText", {{u"Caption", caption}, {u"Font", kBodyFont}}); };
      text(u"(");
      if (Ref<EnumTI> enumeration = arg->GetEnum())
        AddLink(row, enumeration->GetFullName(), kBodyFont, enumeration->GetFullName());
      else if (!type.IsEmpty())
        text(type);
      if (arg->IsOptional())
        text(u"optional");
      if (hasDefault)
        text(u"default:" + arg->GetDefault().GetStringW());
      text(u")");
    }
    const String description = arg->GetDescription();
    // The description is added to the parameter list and not to the row, because the row lines its
    // children up beside the name.
    if (!description.IsEmpty())
      AddDescribed(params, description);
    const String remarks = arg->GetText();
    if (!remarks.IsEmpty()) {
      LibElement& more = params.Add(u"ui-Group",
                                    {{u"Width", u"100%"}, {u"ChildLeftMargin", u"10"}, {u"ChildTopMargin", u"5"}});
      more.Add(u"ui-StaticText",
               {{u"Width", u"100%"}, {u"Caption", remarks}, {u"Font", kBodyFont}, {u"multiline", u"true"}});
    }
  }
  const String returns = method->GetReturnType();
  if (!returns.IsEmpty()) {
    LibElement& section = AddSection(m_content, u"Returns", false);
    // Only interfaces are looked up here, so a return type of another kind, such as an enum,
    // appears as plain text.
    Ref<IdentifierTI> type = FindLibraryIdentifier(returns, IdentifierInterface);
    if (type)
      AddLink(section, type->GetFullName(), kBodyFont, type->GetFullName());
    else
      AddParagraph(section, returns, false);
  }
  AddRemarks(m_content, identifier);
  AddExamples(m_content, identifier);
}

void LibraryPageBuilder::BuildEventPage(IdentifierTI* identifier) {
  auto* event = static_cast<EventTI*>(identifier);
  if (event->GetArgCount() > 0) {
    LibElement& section = AddSection(m_content, u"Parameters", false);
    for (int32_t i = 0; i < event->GetArgCount(); ++i) {
      Ref<ArgTI> arg = event->GetArg(i);
      LibElement& item = section.Add(u"ui-Group", {{u"Width", u"100%"}, {u"ChildLeftMargin", u"10"}});
      item.Add(u"ui-StaticText", {{u"Caption", arg->GetName()}, {u"Font", kNameFont}});
      // The text is added inside the item's own group, so it is indented further than the
      // argument's name.
      if (!arg->GetDescription().IsEmpty())
        AddDescribed(item, arg->GetDescription());
    }
  }
  AddRemarks(m_content, identifier);
}

void LibraryPageBuilder::BuildConstantPage(IdentifierTI* identifier) {
  auto* constant = static_cast<ConstantTI*>(identifier);
  AddSection(m_content, u"Value", true).Add(u"ui-StaticText", {{u"Caption", Quoted(constant->GetValue())}});
  // Constants of an enum are left out of the lists on namespace and interface pages, so this link
  // is the way from such a constant back to its group.
  if (Ref<EnumTI> enumeration = constant->GetEnum())
    AddLink(AddSection(m_content, u"Member Of", true), enumeration->GetName(), kBodyFont, enumeration->GetFullName());
  AddRemarks(m_content, identifier);
}

void LibraryPageBuilder::BuildEnumPage(IdentifierTI* identifier) {
  auto* enumeration = static_cast<EnumTI*>(identifier);
  LibElement& section = AddSection(m_content, u"Members", false);
  // The constants keep the enum's own order and are not sorted, unlike the member lists of a
  // namespace.
  for (int32_t i = 0; i < enumeration->GetConstantCount(); ++i) {
    Ref<ConstantTI> constant = enumeration->GetConstant(i);
    AddLink(section, constant->GetName(), kBodyFont, constant->GetFullName());
    LibElement& indent = section.Add(u"ui-Group", {{u"Width", u"100%"}, {u"ChildLeftMargin", u"10"}});
    const String description = constant->GetDescription();
    if (!description.IsEmpty())
      indent.Add(u"ui-StaticText",
                 {{u"Width", u"100%"}, {u"Caption", description}, {u"Font", kBodyFont}, {u"multiline", u"true"}});
    indent.Add(u"ui-StaticText", {{u"Width", u"100%"},
                                  {u"Caption", u"Value: " + Quoted(constant->GetValue())},
                                  {u"Font", kBodyFont},
                                  {u"multiline", u"true"}});
  }
}

void LibraryPageBuilder::BuildInstancePage(IdentifierTI* identifier) {
  Ref<IdentifierTI> target = ResolveInstance(identifier);
  // A target that cannot be resolved leaves the page with its header and no "Type" heading.
  if (target)
    AddLink(AddSection(m_content, u"Type", false), target->GetName(), kBodyFont, target->GetFullName());
}

void LibraryPageBuilder::BuildInterfacePage(IdentifierTI* identifier) {
  auto* type = static_cast<InterfaceTI*>(identifier);
  BuildMemberSections(type);
  AddRemarks(m_content, identifier);
  if (Ref<InterfaceTI> base = type->GetBase()) {
    LibElement& section = AddSection(m_content, u"Inherits From", true);
    // The set starts with the type itself and the chain stops at the first base met twice, so a
    // circular inheritance in the type data ends instead of looping forever.
    std::set<InterfaceTI*> met{type};
    for (bool first = true; base && met.insert(base.Get()).second; base = base->GetBase(), first = false) {
      if (!first)
        section.Add(u"ui-StaticText", {{u"Caption", u", "}, {u"Font", kBodyFont}});
      AddLink(section, base->GetName(), kBodyFont, base->GetFullName());
    }
  }
  // Derived types are looked for from the library's root, so that types of
  // every namespace are found.
  std::vector<LibraryEntry> derived;
  CollectDerivedTypes(type->GetFullName(), GetRootNamespace().Get(), derived);
  if (!derived.empty()) {
    LibElement& section = AddSection(m_content, u"Inherited By", true);
    // Sorting is by short name, which is also what is shown. When two types in different
    // namespaces share a name, the second goes to the end of the list, as SortLibraryItems does
    // with repeated keys; its link still carries its own full name.
    SortLibraryItems<LibraryEntry>(derived, [](const LibraryEntry& e) { return e.identifier->GetName(); });
    for (size_t i = 0; i < derived.size(); ++i) {
      if (i > 0)
        section.Add(u"ui-StaticText", {{u"Caption", u", "}, {u"Font", kBodyFont}});
      AddLink(section, derived[i].identifier->GetName(), kBodyFont, derived[i].fullName);
    }
  }
  AddExamples(m_content, identifier);
}

// Goes through the members once per row of the table, so the table fixes the order of the
// sections. Members of kinds not in the table, such as nested namespaces and instances, get no
// line here. Interface pages use this too, since an interface is passed as a namespace.
void LibraryPageBuilder::BuildMemberSections(TypeNamespace* ns) {
  static const struct {
    int32_t kind;
    const char16_t* title;
  } kSections[] = {{IdentifierConstant, u"Constants"}, {IdentifierEnum, u"Enums"},
                   {IdentifierProperty, u"Properties"}, {IdentifierMethod, u"Functions"},
                   {IdentifierEvent, u"Events"},       {IdentifierInterface, u"Objects"}};
  for (const auto& row : kSections) {
    std::vector<LibraryEntry> items;
    for (int32_t i = 0; i < ns->GetMemberCount(); ++i) {
      Ref<IdentifierTI> member = ns->GetMember(i);
      if (!member || member->GetKind() != row.kind || member->IsHidden())
        continue;
      // A constant that belongs to an enum is listed on that enum's page instead of here.
      if (row.kind == IdentifierConstant && static_cast<ConstantTI*>(member.Get())->GetEnum())
        continue;
      AddSearchEntry(member.Get(), items);
    }
    if (items.empty())
      continue;
    LibElement& section = AddSection(m_content, row.title, false);
    SortLibraryItems<LibraryEntry>(items, [](const LibraryEntry& e) { return e.identifier->GetName(); });
    for (const LibraryEntry& item : items) {
      AddLink(section, item.identifier->GetName(), kBodyFont, item.fullName);
      if (!item.description.IsEmpty())
        AddDescribed(section, item.description);
    }
  }
}

// --- The panel -----------------------------------------------------------------

namespace {

// A plain pointer that owns nothing: the constructor sets it and the destructor clears it. The
// studio's own panel is kept alive by g_studioPanel further down.
LibraryPanel* g_panel = nullptr;

// The scheme colour of the shaded boxes on the element's display.
ColorRef ShadeSchemeColor(Element* element) {
  // Without an element, or when it has no HAL, the colour comes from the default scheme lookup, so
  // a page can be built either way.
  const int32_t index = FindColorName(String(u"GroupShadeBoxBackground"));
  Ref<HAL> hal = element ? element->GetHAL() : Ref<HAL>();
  return hal ? hal->GetSchemeColor(index) : GetColorSchemeColor(0, index);
}

// Gives null both when the type cannot be created and when the object made is not an element, so
// the cast is made on elements alone.
Ref<Element> MakeElement(const String& type) {
  Ref<Object> object = CreateInstanceByType(nullptr, type, Var(), nullptr);
  if (!object || !object->IsKindOf(u"Element"))
    return nullptr;
  return Ref<Element>(static_cast<Element*>(object.Get()));
}

}  // namespace

// The studio's refresh held while a page or the index is built.
class StudioRefreshPause {
public:
  // The controller is remembered, so the destructor resumes the same one that was paused, on every
  // way out of the scope. Without a studio the object does nothing.
  StudioRefreshPause() : m_studio(studio::Controller()) {
    if (m_studio)
      studio::PauseRefresh(m_studio);
  }
  ~StudioRefreshPause() {
    if (m_studio)
      studio::ResumeRefresh(m_studio);
  }

private:
  StudioApp* m_studio;
};

LibraryPanel::LibraryPanel() { g_panel = this; }

LibraryPanel::~LibraryPanel() {
  // A controller that went first has let go of its listeners itself.
  if (StudioApp* studio = studio::Controller(); studio && studio == m_studio)
    studio::Events(studio)->RemoveListener(this, String());
  // A newer panel may have taken over the pointer, and that entry must stay.
  if (g_panel == this)
    g_panel = nullptr;
}

LibraryPanel* GetLibraryPanel() { return g_panel; }

// Roots given before Init take the place of the default ones, which Refresh fetches only when
// there are none. Calling this later does not by itself rebuild an index or a search list that
// already exists.
void LibraryPanel::SetTypeNamespaces(std::vector<Ref<TypeNamespace>> roots) { m_roots = std::move(roots); }

// Makes one described element and then its children, depth first. The order is to insert, set
// properties, create, register the link and go on to the children. An element that cannot be made
// returns null, and its whole subtree is skipped.
Ref<Element> LibraryPanel::Realize(Element* parent, const LibElement& spec) {
  Ref<Element> element = MakeElement(spec.type);
  if (!element)
    return nullptr;
  // In its place first: a button's picture named by a property is looked up
  // in the application of the button's form.
  Element* container = parent ? parent->GetChildContainer() : nullptr;
  if (container)
    container->ChildInsert(element.Get(), nullptr, true);
  for (const auto& [name, value] : spec.props) {
    Var text;
    text.SetStringW(value);
    element->SetProperty(name, text);
  }
  // A parent that already exists on screen will not create the new child by itself at this point,
  // so the child is created now, after its properties are set. Otherwise creation is left to the
  // parent.
  if (container && (container->GetElementFlags() & ElementCreated))
    element->EnsureCreated();
  if (!spec.link.IsEmpty() || spec.example) {
    // The map holds the description's address, not a copy. The description must not move or be
    // freed until ClearLinks has forgotten this element.
    m_links[element.Get()] = &spec;
    element->AddListener(this, String(), false);
  }
  for (const LibElement& child : spec.children)
    Realize(element.Get(), child);
  return element;
}

// Forgets the links of the region's elements and removes them.
void LibraryPanel::ClearLinks(Element* region) {
  // Empties a region before it is refilled. Listeners and map entries go first, while the elements
  // still exist, because m_links is keyed by their addresses and a later element could be given
  // the same one.
  if (!region)
    return;
  // An explicit stack is used instead of recursion. The region itself is on it too, but it has no
  // link of its own, so only its descendants are affected.
  std::vector<Element*> pending{region};
  while (!pending.empty()) {
    Element* e = pending.back();
    pending.pop_back();
    // Only elements found in the map were given this listener by Realize, so only those have it
    // removed.
    if (m_links.erase(e))
      e->RemoveListener(this, String());
    for (int32_t i = 0; i < e->GetChildCount(); ++i)
      pending.push_back(e->GetChild(i));
  }
  region->GetChildContainer()->RemoveAllChildren(true);
  region->RequestLayout();
}

// Builds the three pages in the group, finds their working parts by position, attaches the
// listeners and makes the first refresh. On false the caller should drop the panel, since parts of
// it are missing.
bool LibraryPanel::Init(Element* group) {
  m_indexCounter = 0;
  m_host = group;
  Var margin;
  margin.SetStringW(u"3");
  group->SetProperty(u"childMargin", margin);

  // This description and the two after it are local variables. That is allowed because they
  // contain no link or example, so Realize keeps no pointer into them.
  LibElement index;
  index.type = u"ui-Group";
  index.props = {{u"page", u"libraryIndex"}, {u"width", u"100%"}, {u"height", u"100%"}, {u"childPadding", u"2"}};
  index.Add(u"ui-TreeView", {{u"width", u"100%"}, {u"height", u"100%"}});
  index.Add(u"ui-Group", {{u"width", u"100%"},
                          {u"height", u"3ch"},
                          {u"overflow", u"scroll"},
                          {u"edgeType", u"roundedsmall"},
                          {u"childPadding", u"2"}})
      .Add(u"ui-StaticText", {{u"width", u"100%"}, {u"multiline", u"1"}});
  Ref<Element> indexPage = Realize(group, index);

  LibElement browse;
  browse.type = u"ui-Group";
  browse.props = {{u"page", u"libraryBrowse"}, {u"width", u"100%"}, {u"height", u"100%"}, {u"edgeType", u"roundedsmall"}};
  browse.Add(u"ui-Group", {{u"width", u"100%"},
                           {u"childMargin", u"3"},
                           {u"childPadding", u"2"},
                           {u"bkColor", u"@0;100,#f7f7f7,#bdbda3"}});
  browse.Add(u"ui-Separator", {{u"width", u"100%"}});
  browse.Add(u"ui-Group", {{u"width", u"100%"},
                           {u"height", u"100%"},
                           {u"bkColor", u"#ffffff"},
                           {u"childMargin", u"3"},
                           {u"childPadding", u"2"},
                           {u"overflow", u"scroll"}});
  m_browse = Realize(group, browse);

  LibElement search;
  search.type = u"ui-Group";
  search.props = {{u"page", u"librarySearch"}, {u"width", u"100%"}, {u"height", u"100%"}, {u"childPadding", u"2"}};
  search.Add(u"ui-EntryField", {{u"width", u"100%"}});
  search.Add(u"ui-Group", {{u"width", u"100%"},
                           {u"height", u"100%"},
                           {u"bkColor", u"#ffffff"},
                           {u"childMargin", u"3"},
                           {u"edgeType", u"roundedsmall"},
                           {u"overflow", u"scroll"}});
  search.Add(u"ui-StaticText", {{u"width", u"100%"}, {u"Multiline", u"true"}, {u"font", u";7pt"}});
  Ref<Element> searchPage = Realize(group, search);
  // Children go into a group's container.
  auto child = [](Element* parent, int32_t index) -> Element* {
    Element* container = parent ? parent->GetChildContainer() : nullptr;
    return container && index < container->GetChildCount() ? container->GetChild(index) : nullptr;
  };
  // The numbers are the positions in which the children were added above. On the browse page 0 is
  // the navigation, 1 the separator and 2 the content, so inserting a child above means changing
  // the numbers here.
  m_indexTree = child(indexPage.Get(), 0);
  m_indexDesc = child(child(indexPage.Get(), 1), 0);
  m_nav = child(m_browse.Get(), 0);
  m_content = child(m_browse.Get(), 2);
  m_searchField = child(searchPage.Get(), 0);
  m_hits = child(searchPage.Get(), 1);
  m_searchStatus = child(searchPage.Get(), 2);
  // These checks come before the first AddListener call, so a failed Init has not attached the
  // panel to anything.
  if (!m_indexTree || !m_indexDesc || !m_nav || !m_content || !m_searchField || !m_hits || !m_searchStatus)
    return false;
  // Later code casts these elements to their classes or expects their events, so the classes are
  // checked once here.
  if (!m_indexTree->IsKindOf(u"TreeView") || !m_searchField->IsKindOf(u"EntryField"))
    return false;
  m_indexTree->AddListener(this, String(), false);
  m_searchField->AddListener(this, String(), false);
  // The group reports the tab clicks, and the studio's events report added applications. OnEvent
  // tells them all apart by name alone.
  group->AddListener(this, String(), false);
  if ((m_studio = studio::Controller()))
    studio::Events(m_studio)->AddListener(this, String(), false);
  // The refresh comes last because it needs the host for the current tab and the page parts to
  // fill.
  Refresh();
  return true;
}

String LibraryPanel::CurrentTabName() {
  // A host that is not a Group has no tabs. The empty name then matches none of the tabs in
  // Refresh, which does nothing more.
  if (!m_host || !m_host->IsKindOf(u"Group"))
    return String();
  return static_cast<Group*>(m_host.Get())->GetCurrentTabName();
}

void LibraryPanel::SetCurrentTab(const char16_t* name) {
  if (m_host && m_host->IsKindOf(u"Group"))
    static_cast<Group*>(m_host.Get())->SelectTabByName(String(name));
}

void LibraryPanel::Refresh() {
  StudioRefreshPause pause;
  bool rebuild = false;
  // The rebuild flag is set for the first refresh only. If the browse tab is current then, the
  // flag goes unused, but nothing is lost: BuildIndex is called with m_indexBuilt still false, and
  // Prepare builds its list whenever it has none.
  if (!m_fetched) {
    m_fetched = true;
    rebuild = true;
    // The runtime's global interface, then the JavaScript library's.
    if (m_roots.empty())
      m_roots = GetTypeNamespaces();
  }
  const String tab = CurrentTabName();
  // The index is built once: at the first refresh, or at the first one that
  // finds its tab current when the panel was hidden then.
  if (tab.EqualsNoCase(u"grptLibIndex"))
    BuildIndex(rebuild || !m_indexBuilt);
  else if (tab.EqualsNoCase(u"grptLibBrowse"))
    ShowBrowsePage();
  else if (tab.EqualsNoCase(u"grptLibSearch"))
    ShowSearchPage(rebuild);
}

void LibraryPanel::ShowTopic(const String& topic) {
  if (topic.IsEmpty())
    return;
  StudioRefreshPause pause;
  // The tab is switched before the refresh, because Refresh builds the page of the tab that is
  // current. Even when the topic is already shown and no refresh follows, the reader is taken to
  // it.
  SetCurrentTab(u"grptLibBrowse");
  if (m_history.Show(topic, m_shownTopic))
    Refresh();
}

void LibraryPanel::ShowIndexTab() { SetCurrentTab(u"grptLibIndex"); }
void LibraryPanel::ShowSearchTab() { SetCurrentTab(u"grptLibSearch"); }

// At the start of the history nothing moves and the page is left alone. The rebuilt page gets
// fresh Back and Forward buttons for the new position.
void LibraryPanel::GoBack() {
  if (m_history.GoBack())
    Refresh();
}

void LibraryPanel::GoForward() {
  if (m_history.GoForward())
    Refresh();
}

void LibraryPanel::ShowBrowsePage() {
  const String topic = m_history.Current();
  // Returning to the browse tab with the same topic keeps the page as it stands, including how far
  // it was scrolled.
  if (topic.IsEmpty() || topic.EqualsNoCase(m_shownTopic))
    return;
  // The regions are cleared before the descriptions are freed, since m_links still points into
  // m_pageNav and m_pageContent until then.
  ClearLinks(m_nav.Get());
  ClearLinks(m_content.Get());
  m_pageNav.reset();
  m_pageContent.reset();
  Ref<IdentifierTI> identifier = FindLibraryIdentifier(topic, IdentifierUnknown);
  if (!identifier) {
    // The page is empty now: no topic is shown, so showing the previous
    // one again builds it.
    m_shownTopic = String();
    return;
  }
  LibraryPageBuilder builder(m_history.HasPrevious(), m_history.HasNext(), ShadeSchemeColor(m_content.Get()));
  builder.BuildPage(identifier.Get());
  // The descriptions are moved to their final place before the first Realize call. Registering
  // addresses inside the builder would leave m_links pointing at an object that ends with this
  // function.
  m_pageNav = std::make_unique<LibElement>(std::move(builder.Navigation()));
  m_pageContent = std::make_unique<LibElement>(std::move(builder.Content()));
  if (m_nav)
    for (const LibElement& child : m_pageNav->children)
      Realize(m_nav.Get(), child);
  if (m_content)
    for (const LibElement& child : m_pageContent->children)
      Realize(m_content.Get(), child);
  // Set only after the page is complete, since this is the value that makes later calls skip the
  // work.
  m_shownTopic = topic;
}

void LibraryPanel::FollowLink(const String& link) {
  if (link.EqualsNoCase(u"__back"))
    GoBack();
  else if (link.EqualsNoCase(u"__next"))
    GoForward();
  else
    ShowTopic(link);
}

void LibraryPanel::CopyExample(const std::weak_ptr<HiveSourceNode>& example) {
  // The node belongs to the type library, and the weak pointer is locked in case it has gone. An
  // empty pointer also ends here, which covers a description without link or example.
  std::shared_ptr<HiveSourceNode> node = example.lock();
  if (!node)
    return;
  const String text = ExampleClipboardText(String(node->GetText().c_str()));
  plat::SetClipboardText(std::u16string(text.GetWChars(), size_t(text.Length())));
}

void LibraryPanel::OnEvent(EventRecord& event) {
  // Keeps the panel alive to the end of the handler, since the work below may release the last
  // other reference to it.
  KeepAlive<LibraryPanel> keep(this);
  const String& name = event.GetName();
  const Var& args = event.GetArgs();
  if (name.EqualsNoCase(u"AppAdded")) {
    Refresh();
  } else if (name.EqualsNoCase(u"CellDoubleClicked")) {
    if (m_indexTree && m_indexTree->IsKindOf(u"TreeView")) {
      auto* tree = static_cast<TreeView*>(m_indexTree.Get());
      Var data;
      tree->GetItemData(tree->GetSelectedItem().GetWChars(), data);
      // The top lines of the index are inserted without data, so a double click on a root opens
      // nothing.
      if (data.HasElement(u"Link"))
        ShowTopic(data[u"Link"].GetStringW());
    }
  } else if (name.EqualsNoCase(u"TabClicked")) {
    // Switching tabs from code, as ShowTopic does, refreshes on its own where needed. Only a click
    // by the user is handled here, which avoids building a page twice.
    if (!args.HasElement(u"ByUser") || !const_cast<Var&>(args)[u"ByUser"].GetBool())
      return;
    if (CurrentTabName().EqualsNoCase(u"grptLibSearch") && m_searchField && m_searchField->IsWindow())
      static_cast<Window*>(m_searchField.Get())->SetFocus();
    Refresh();
  } else if (name.EqualsNoCase(u"Clicked")) {
    // The element clicked: the event's SourceElement, else its source.
    Ref<Object> object = args.HasElement(u"SourceElement") ? const_cast<Var&>(args)[u"SourceElement"].GetObject()
                                                           : Ref<Object>();
    const LibElement* spec = nullptr;
    // Either the element named in the arguments or the event's source may match. The whole map is
    // searched because the source is compared as an EventSource, not by the map's key.
    for (const auto& [element, described] : m_links)
      if ((object && object.Get() == element) || event.GetSource() == static_cast<EventSource*>(element))
        spec = described;
    if (!spec)
      return;
    // Copies: following a link rebuilds the page the description belongs to.
    const std::shared_ptr<HiveSourceNode> example = spec->example;
    const String link = spec->link;
    // The example decides first, so a description with both an example and a link would copy
    // rather than navigate.
    if (example || link.IsEmpty())
      CopyExample(example);
    else
      FollowLink(link);
  } else if (name.EqualsNoCase(u"Char")) {
    // Each character typed runs the search again on the field's whole text. The list of entries is
    // not rebuilt, and LibrarySearch narrows its last hits when the text has grown.
    ShowSearchPage(false);
  } else if (name.EqualsNoCase(u"SelectionChanged")) {
    if (m_indexTree && m_indexTree->IsKindOf(u"TreeView") && m_indexDesc) {
      auto* tree = static_cast<TreeView*>(m_indexTree.Get());
      Var data;
      tree->GetItemData(tree->GetSelectedItem().GetWChars(), data);
      Var caption;
      // A root line has no "Desc", so selecting it clears the description instead of leaving the
      // previous one standing.
      caption.SetStringW(data.HasElement(u"Desc") ? data[u"Desc"].GetStringW() : String());
      m_indexDesc->SetProperty(u"caption", caption);
    }
  }
}

// --- Index ---------------------------------------------------------------------

namespace {

// Counts a container as one plus its contents, to give BuildIndex a total for the progress bar.
// The path holds the containers being counted at the moment, so an instance leading back to one of
// them does not recurse without end, while a container reached by two separate ways is counted
// both times.
int32_t CountIndexItems(TypeNamespace* ns, std::vector<TypeNamespace*>& path) {
  int32_t count = 1;
  path.push_back(ns);
  for (int32_t i = 0; i < ns->GetMemberCount(); ++i) {
    // A null member and an instance without a target both come back as null, so one test below
    // covers the two.
    Ref<IdentifierTI> member = ResolveInstance(ns->GetMember(i).Get());
    if (!member)
      continue;
    if (member->IsKindOf(u"TypeNamespace")) {
      auto* inner = static_cast<TypeNamespace*>(member.Get());
      if (std::find(path.begin(), path.end(), inner) == path.end())
        count += CountIndexItems(inner, path);
    } else if (!(member->GetKind() == IdentifierConstant && static_cast<ConstantTI*>(member.Get())->GetEnum())) {
      ++count;
    }
  }
  path.pop_back();
  return count;
}

}  // namespace

// The studio's progress display (its frmProgress) while the index is built;
// nothing shows without a studio controller.
class LibraryPanel::Progress {
public:
  // Each step may find nothing: no studio, no such form, no bar. The members then stay null, and
  // Set and the destructor do nothing, so BuildIndex needs no checks of its own.
  explicit Progress(const String& text) {
    Ref<Object> made = studio::IsUp() ? studio::ShowStudioForm(u"frmProgress", nullptr) : Ref<Object>();
    if (!made || !made->IsKindOf(u"Form"))
      return;
    m_form = static_cast<Form*>(made.Get());
    // The caption is set before the form opens, so it appears with the right text from the start.
    if (Ref<Element> caption = m_form->FindElement(u"txtProgress")) {
      Var value;
      value.SetStringW(text);
      caption->SetProperty(u"caption", value);
    }
    m_bar = m_form->FindElement(u"pbarProgress");
    Var result;
    m_form->Open(result, false, nullptr, String());
    Set(0);
  }
  ~Progress() {
    if (m_form)
      m_form->Close();
  }
  void Set(int32_t position) {
    if (!m_bar)
      return;
    Var value;
    value.SetInt32(position);
    m_bar->SetProperty(u"value", value);
  }

private:
  Ref<Form> m_form;
  Ref<Element> m_bar;
};

void LibraryPanel::BuildIndex(bool rebuild) {
  if (!rebuild)
    return;
  TreeView* tree = m_indexTree && m_indexTree->IsKindOf(u"TreeView") ? static_cast<TreeView*>(m_indexTree.Get()) : nullptr;
  if (tree)
    tree->RemoveAllItems();
  // The item list mirrors the lines of the tree and is filled even when there is no tree, so both
  // are emptied together.
  m_indexItems.clear();
  int32_t total = 0;
  // One path serves all the walks, for counting and for adding. Each call removes what it pushed,
  // so it is empty again before the next root.
  std::vector<TypeNamespace*> path;
  for (const Ref<TypeNamespace>& root : m_roots)
    total += CountIndexItems(root.Get(), path);
  int32_t done = 0;
  Progress progress(u"Updating library...");
  // Points to a local object so that the recursive AddIndexItems can report to it. It has to be
  // reset below before that object goes out of scope.
  m_progress = &progress;
  for (size_t r = 0; r < m_roots.size(); ++r) {
    TypeNamespace* root = m_roots[r].Get();
    // Roots of the same name get distinct keys, so each keeps its own items.
    String key = root->GetName();
    for (size_t other = 0; other < r; ++other)
      if (m_roots[other]->GetName().EqualsNoCase(root->GetName())) {
        // The root's position makes the key differ: if the roots at 0 and 1 are both named "js",
        // their keys are "js" and "js#1". Children are attached by key, so equal keys would mix
        // the two.
        key.Format(u"%s#%d", root->GetName().GetWChars(), int(r));
        break;
      }
    // A root has an empty parent key and shows its description as its caption, not its name.
    m_indexItems.push_back({String(), key, root->GetDescription(), String(), String(), String()});
    if (tree)
      tree->InsertItem(nullptr, key.GetWChars(), root->GetDescription().GetWChars(), nullptr, nullptr, Var(), nullptr,
                       false, false, true);
    AddIndexItems(root, key, total, done, path);
  }
  m_progress = nullptr;
  m_indexBuilt = true;
}

// Lists one container's members under parentKey and recurses into those that are containers. The
// members are gathered first, then sorted, then inserted, so the lines of each level are in order
// by name.
void LibraryPanel::AddIndexItems(TypeNamespace* ns, const String& parentKey, int32_t total, int32_t& done,
                                 std::vector<TypeNamespace*>& path) {
  path.push_back(ns);
  struct Item {
    String name, description, icon, key;
    Ref<IdentifierTI> identifier;
  };
  std::vector<Item> items;
  for (int32_t i = 0; i < ns->GetMemberCount(); ++i) {
    Ref<IdentifierTI> member = ns->GetMember(i);
    if (!member)
      continue;
    // Name, description and icon come from the member as listed, while the identifier set next is
    // the resolved one. An instance therefore shows under its own name, but its link and its
    // children are those of the target type.
    Item item{member->GetName(), member->GetDescription(), GetLibraryIcon(member.Get()), String(), nullptr};
    Ref<IdentifierTI> resolved = ResolveInstance(member.Get());
    // An instance whose target names no type is listed as itself.
    item.identifier = resolved ? resolved : member;
    if (item.identifier->IsHidden() ||
        (item.identifier->GetKind() == IdentifierConstant && static_cast<ConstantTI*>(item.identifier.Get())->GetEnum()))
      continue;
    // The counter runs on through all levels and roots, so a key is not used twice. Keys are given
    // before sorting and say nothing about the order shown.
    item.key.Format(u"Node#%d", int(m_indexCounter++));
    items.push_back(item);
    ++done;
    // With 30 of 120 items done the bar stands at 25. The replacement by 1 avoids dividing by
    // zero.
    if (m_progress)
      m_progress->Set(MulDiv(done, 100, total > 0 ? total : 1));
  }
  SortLibraryItems<Item>(items, [](const Item& i) { return i.name; });
  TreeView* tree = m_indexTree && m_indexTree->IsKindOf(u"TreeView") ? static_cast<TreeView*>(m_indexTree.Get()) : nullptr;
  for (const Item& item : items) {
    const String link = item.identifier->GetFullName();
    m_indexItems.push_back({parentKey, item.key, item.name, link, item.description, item.icon});
    if (tree) {
      Var data;
      // Link and description travel with the tree line, where OnEvent reads them back for a double
      // click or a changed selection.
      data[u"Link"].SetStringW(link);
      data[u"Desc"].SetStringW(item.description);
      tree->InsertItemNamed(parentKey.GetWChars(), item.key.GetWChars(), item.name.GetWChars(),
                            item.icon.IsEmpty() ? nullptr : item.icon.GetWChars(), nullptr, data, nullptr, false,
                            item.identifier->IsKindOf(u"TypeNamespace"));
    }
    // Members follow their container; a container already on the path
    // (an instance leading back) is listed without children.
    if (item.identifier->IsKindOf(u"TypeNamespace")) {
      auto* inner = static_cast<TypeNamespace*>(item.identifier.Get());
      // The path is compared, not a set of everything visited, so a type reached through several
      // instances lists its members under each of them.
      if (std::find(path.begin(), path.end(), inner) == path.end())
        AddIndexItems(inner, item.key, total, done, path);
    }
  }
  path.pop_back();
}

// --- Search page ------------------------------------------------------------------

void LibraryPanel::ShowSearchPage(bool rebuild) {
  StudioRefreshPause pause;
  // The entry list is built here at the first visit to the page if no earlier refresh has done so.
  // It must exist before RunSearch reads it.
  m_search.Prepare(m_roots, rebuild);
  String text;
  if (m_searchField)
    text = m_searchField->GetValueString();
  RunSearch(text);
}

void LibraryPanel::RunSearch(const String& text) {
  // The old buttons are detached before their descriptions are cleared, as m_links still refers to
  // them.
  ClearLinks(m_hits.Get());
  m_hitButtons.children.clear();
  const std::vector<LibraryEntry>& hits = m_search.Run(text);
  // All the descriptions are added before the first one is realized below. Growing the list may
  // move its elements, and Realize stores their addresses.
  for (const LibraryEntry& hit : hits)
    m_hitButtons
        .Add(u"ui-PushButton", {{u"width", u"100%"},
                                {u"height", u"1.1ch"},
                                {u"caption", hit.displayName},
                                {u"isflat", u"true"},
                                {u"hasrollover", u"true"},
                                {u"imagealign", u"left"},
                                {u"image", GetLibraryIcon(hit.identifier.Get())},
                                {u"textAlign", u"left"}})
        .link = hit.fullName;
  if (m_hits)
    for (const LibElement& button : m_hitButtons.children)
      Realize(m_hits.Get(), button);
  if (m_searchStatus) {
    Var caption, visible;
    caption.SetStringW(m_search.StatusText());
    visible.SetBool(!hits.empty());
    // Without hits the status line is hidden and its old caption is left alone, since StatusText
    // has nothing to say then.
    if (!hits.empty())
      m_searchStatus->SetProperty(u"caption", caption);
    m_searchStatus->SetProperty(u"visible", visible);
  }
}

void LibraryPanel::Show() { SetPanelVisible(u"Library", true, true, true); }

// Does nothing when no panel exists, like the two functions after it, so commands may call them at
// any time. The panel is shown first and its tab chosen afterwards.
void ShowLibraryIndex() {
  if (LibraryPanel* panel = GetLibraryPanel()) {
    panel->Show();
    panel->ShowIndexTab();
  }
}

void ShowLibrarySearch() {
  if (LibraryPanel* panel = GetLibraryPanel()) {
    panel->Show();
    panel->ShowSearchTab();
  }
}

void ShowInLibrary(const String& topic) {
  if (LibraryPanel* panel = GetLibraryPanel()) {
    panel->Show();
    panel->ShowTopic(topic);
  }
}

namespace {
// The panel of the studio process: made with the main form, kept to the end.
Ref<LibraryPanel> g_studioPanel;
}  // namespace

void OnLibraryPanelTerm(EventRecord&) {
  // The hook is taken away before the panel is released, so go-to-definition no longer leads here
  // during shutdown.
  ScriptNode::DefinitionSinks().showInLibrary = nullptr;
  g_studioPanel = nullptr;
}

void OnMainOpenedLibrary(EventRecord&) {
  Ref<PlatformApp> app = GetPlatformApp();
  Ref<Object> form = app ? app->GetDefaultForm() : nullptr;
  // A panel that already exists makes a repeated event harmless. When the form or its group is not
  // found nothing is remembered, so a later event can try again.
  if (!form || !form->IsKindOf(u"Element") || g_studioPanel)
    return;
  Ref<Element> group = static_cast<Element*>(form.Get())->FindElement(u"grpPanelLibrary");
  if (!group)
    return;
  g_studioPanel = DT_NEW LibraryPanel();
  // A panel that fails to initialise is released at once, and the go-to-definition hook below is
  // set only for one that works.
  if (!g_studioPanel->Init(group.Get())) {
    g_studioPanel = nullptr;
    return;
  }
  // Go-to-definition on a library member (F1 in a script) lands on its page.
  ScriptNode::DefinitionSinks().showInLibrary = &ShowInLibrary;
}
