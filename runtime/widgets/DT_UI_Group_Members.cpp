// The script members of ui-Group and ui-GroupTab and the attributes their
// ~init members read.
#include "widgets/DT_UI_Group_Win32.h"

#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "ui/DT_UI_Color.h"
#include "values/DT_VarDisplay.h"

namespace {

// self is a void* that holds an Object*, so it is cast back to Object* first. Going straight from
// void* to Group* would give a wrong address if the Object part did not sit at the start of a
// Group. The kind is not checked here.
Group* G(void* self) { return static_cast<Group*>(static_cast<Object*>(self)); }
GroupTab* GT(void* self) { return static_cast<GroupTab*>(static_cast<Object*>(self)); }

// Case is ignored. Text that is neither "tile" nor "stretch" gives the centre bit, so an unknown
// mode is accepted rather than refused.
uint32_t ImageModeBit(const String& text) {
  return text.EqualsNoCase(u"tile") ? GroupImageTile : text.EqualsNoCase(u"stretch") ? GroupImageStretch : GroupImageCenter;
}

Object* GroupCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Group(); }
bool GroupInit(void* self, AttributeSet* a, NodeId* node) { return G(self)->InitGroup(a, node); }

void GetEdgeType(void* self, Var& out) { out.SetStringW(EdgeTypeName(G(self)->GetEdgeType())); }
void PutEdgeType(void* self, const Var& in) { G(self)->SetEdgeType(EdgeTypeFromName(in.GetStringW())); }
void GetEdgeColor(void* self, Var& out) { out.SetStringW(FormatColor(G(self)->GetEdgeColor())); }
void PutEdgeColor(void* self, const Var& in) {
  G(self)->SetEdgeColor(ParseColor(in.GetStringW()));
  G(self)->Invalidate();
}
// Yields the side bits as a number, not as names. The put member accepts numbers as well as text,
// so a value read here can be written back unchanged.
void GetEdgeSides(void* self, Var& out) { out.SetUInt32(G(self)->GetOptions() & GroupSides); }
void PutEdgeSides(void* self, const Var& in) {
  Group* g = G(self);
  // Sides and the collapsed state are linked, so the state is taken before SetSides and compared
  // again after it. ApplyCollapsed runs only when the two differ; reading it later would hide the
  // change.
  const bool wasCollapsed = g->IsCollapsed();
  // Text is parsed as side names; any other value is taken as the bit mask itself.
  const uint32_t bits = VarIsText(in) ? ParseEdgeSides(in.GetStringW()) : uint32_t(in.GetInt32());
  g->SetSides(bits);
  g->Invalidate();
  if (g->IsCollapsed() != wasCollapsed)
    g->ApplyCollapsed();
}

// A name finds an image resource (nothing changes without an application
// root); an Image object is taken; anything else clears the image.
template <Image* (Group::*Get)() const, void (Group::*Set)(Image*)>
void GetImage(void* self, Var& out) {
  if (Image* image = (G(self)->*Get)())
    out.SetObject(image);
  else
    out.SetNull();
}
template <Image* (Group::*Get)() const, void (Group::*Set)(Image*)>
void PutImage(void* self, const Var& in) {
  Group* g = G(self);
  if (VarIsText(in)) {
    // The Ref keeps the found image alive until the setter has run. A name that finds nothing
    // skips the setter, so the old image stays.
    Ref<Image> image;
    if (g->FindImage(in.GetStringW(), image))
      (g->*Set)(image.Get());
  } else {
    // Keeps the object referenced while its kind is tested and the setter runs. An object of
    // another kind ends up as null, just like a value that is no object.
    Ref<Object> o = in.GetType() == VarTypeObject ? in.GetObject() : Ref<Object>();
    (g->*Set)(o && o->IsKindOf(u"Image") ? static_cast<Image*>(o.Get()) : nullptr);
  }
  g->Invalidate();
}
void GetImageMode(void* self, Var& out) {
  // Tile is tested before stretch, and "center" is also the answer when no mode bit is set at all.
  const uint32_t o = G(self)->GetOptions();
  out.SetStringW(String((o & GroupImageTile) ? u"tile" : (o & GroupImageStretch) ? u"stretch" : u"center"));
}
void PutImageMode(void* self, const Var& in) {
  // The modes exclude one another, so the mask of all mode bits goes along with the new bit to
  // replace whichever was set.
  G(self)->SetOptions(ImageModeBit(in.GetStringW()), GroupImageModes);
  G(self)->Invalidate();
}
void GetRadioGroup(void* self, Var& out) { out.SetStringW(G(self)->GetRadioGroup()); }
void PutRadioGroup(void* self, const Var& in) { G(self)->SetRadioGroup(in.GetStringW()); }
// Reads the tab-stop window flag, whereas InitGroup records the attribute as GroupAllowFocus in
// m_options.
void GetAllowFocus(void* self, Var& out) { out.SetBool(G(self)->GetWindowFlags() & WindowFlagTabStop); }
void PutAllowFocus(void* self, const Var& in) {
  const bool on = in.GetBool();
  // The first argument holds the bits to set and the second the bits to clear, so the flag appears
  // in exactly one of them.
  G(self)->SetWindowFlags(on ? WindowFlagTabStop : 0, on ? 0 : WindowFlagTabStop);
}
void GetCurrentTab(void* self, Var& out) { out.SetStringW(G(self)->GetCurrentTabName()); }
// A name that matches no tab leaves the current tab as it is.
void PutCurrentTab(void* self, const Var& in) { G(self)->SelectTabByName(in.GetStringW()); }
void GetIsContainer(void* self, Var& out) { out.SetBool(G(self)->GetElementFlags() & ElementIndependent); }
void PutIsContainer(void* self, const Var& in) {
  const bool on = in.GetBool();
  G(self)->SetElementFlags(on ? ElementIndependent : 0, on ? 0 : ElementIndependent);
  G(self)->RequestLayout();
}

Object* TabCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW GroupTab(); }
bool TabInit(void* self, AttributeSet* a, NodeId*) { return GT(self)->InitGroupTab(a); }
void GetTabCaption(void* self, Var& out) { out.SetStringW(GT(self)->GetCaption()); }
// Goes through VarDisplayText, unlike the page filter, which takes the plain string value.
void PutTabCaption(void* self, const Var& in) { GT(self)->SetCaption(VarDisplayText(in)); }
void GetTabPage(void* self, Var& out) { out.SetStringW(GT(self)->GetPageFilter()); }
void PutTabPage(void* self, const Var& in) { GT(self)->SetPageFilter(in.GetStringW()); }

}  // namespace

// Stores most values straight into the fields, without the repaint that the put members ask for.
// Missing attributes keep the present value, except edge colour, allowFocus and isContainer, which
// are written in every case. A null set changes nothing and still counts as success.
bool Group::InitGroup(AttributeSet* a, NodeId*) {
  if (!a)
    return true;
  if (a->Has(String(u"EdgeType"))) {
    m_edgeType = EdgeTypeFromName(a->GetString(String(u"EdgeType"), String()));
    const uint32_t mode = GetBkColorMode();
    // These two edge types keep only a background mode of colour or gradient; any other mode falls
    // back to the default one. The test runs only when the EdgeType attribute is present.
    if ((m_edgeType == GroupEdgeShadeBox || m_edgeType == GroupEdgeRoundedSmallShaded) && mode != BkModeColor &&
        mode != BkModeGradient)
      SetBkColorMode(BkModeDefault);
  }
  m_edgeColor = ParseColor(a->GetString(String(u"EdgeColor"), String()));
  if (a->Has(String(u"EdgeSides")))
    SetSides(ParseEdgeSides(a->GetString(String(u"EdgeSides"), String())));
  if (a->Has(String(u"BkImage"))) {
    Ref<Image> image;
    if (FindImage(a->GetString(String(u"BkImage"), String()), image)) {
      m_bkImage = image;
      // The mode is read only once the image has been found. The bit is added without clearing the
      // others, so this relies on no mode bit being set yet.
      m_options |= ImageModeBit(a->GetString(String(u"BkImageMode"), String()));
    }
  }
  if (a->Has(String(u"cornerImage"))) {
    Ref<Image> image;
    if (FindImage(a->GetString(String(u"cornerImage"), String()), image))
      m_cornerImage = image;
  }
  if (a->Has(String(u"radioGroup"))) {
    // The presence of the attribute sets the flag, whatever name it carries.
    m_options |= GroupInRadioGroup;
    m_radioGroup = a->GetString(String(u"radioGroup"), String());
  }
  const bool focus = a->GetBool(String(u"allowFocus"), false);
  // Written both ways, so a missing attribute clears the bit.
  m_options = focus ? (m_options | GroupAllowFocus) : (m_options & ~GroupAllowFocus);
  const bool container = a->GetBool(String(u"isContainer"), false);
  SetElementFlags(container ? ElementIndependent : 0, container ? 0 : ElementIndependent);
  return true;
}

// Ties script names to the functions above. A property is a pair of entries, "-~get" and "-~put",
// so a new property needs both to be readable and writable.
DT_NATIVE_BEGIN(UiGroup)
  DT_NATIVE(u"ui-Group", u"~ctor", GroupCtor);
  DT_NATIVE(u"ui-Group", u"~init", GroupInit);
  DT_NATIVE(u"ui-Group", u"edgeType-~get", GetEdgeType);
  DT_NATIVE(u"ui-Group", u"edgeType-~put", PutEdgeType);
  DT_NATIVE(u"ui-Group", u"edgeColor-~get", GetEdgeColor);
  DT_NATIVE(u"ui-Group", u"edgeColor-~put", PutEdgeColor);
  DT_NATIVE(u"ui-Group", u"edgeSides-~get", GetEdgeSides);
  DT_NATIVE(u"ui-Group", u"edgeSides-~put", PutEdgeSides);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument; the other image entries need them too.
  DT_NATIVE(u"ui-Group", u"bkImage-~get", (GetImage<&Group::GetBkImage, &Group::SetBkImage>));
  DT_NATIVE(u"ui-Group", u"bkImage-~put", (PutImage<&Group::GetBkImage, &Group::SetBkImage>));
  DT_NATIVE(u"ui-Group", u"bkImageMode-~get", GetImageMode);
  DT_NATIVE(u"ui-Group", u"bkImageMode-~put", PutImageMode);
  DT_NATIVE(u"ui-Group", u"cornerImage-~get", (GetImage<&Group::GetCornerImage, &Group::SetCornerImage>));
  DT_NATIVE(u"ui-Group", u"cornerImage-~put", (PutImage<&Group::GetCornerImage, &Group::SetCornerImage>));
  DT_NATIVE(u"ui-Group", u"radioGroup-~get", GetRadioGroup);
  DT_NATIVE(u"ui-Group", u"radioGroup-~put", PutRadioGroup);
  DT_NATIVE(u"ui-Group", u"allowFocus-~get", GetAllowFocus);
  DT_NATIVE(u"ui-Group", u"allowFocus-~put", PutAllowFocus);
  DT_NATIVE(u"ui-Group", u"currentTab-~get", GetCurrentTab);
  DT_NATIVE(u"ui-Group", u"currentTab-~put", PutCurrentTab);
  DT_NATIVE(u"ui-Group", u"isContainer-~get", GetIsContainer);
  DT_NATIVE(u"ui-Group", u"isContainer-~put", PutIsContainer);
  DT_NATIVE(u"ui-GroupTab", u"~ctor", TabCtor);
  DT_NATIVE(u"ui-GroupTab", u"~init", TabInit);
  DT_NATIVE(u"ui-GroupTab", u"caption-~get", GetTabCaption);
  DT_NATIVE(u"ui-GroupTab", u"caption-~put", PutTabCaption);
  DT_NATIVE(u"ui-GroupTab", u"pageFilter-~get", GetTabPage);
  DT_NATIVE(u"ui-GroupTab", u"pageFilter-~put", PutTabPage);
DT_NATIVE_END(UiGroup)
