// Group (ui-Group): the child-grouping container of forms. A parent window
// that lays its children out like any container and adds a frame in one of
// nine edge styles on any of its sides, an edge colour, a caption, a
// background image (tiled, stretched or centred), a corner image, a collapse
// toggle, a close button, tabs (GroupTab children that switch the form's
// pages) and a flash of its caption bar. Groups of one radio group form an
// accordion: expanding one collapses the others. Main thread only.
//
// Model, layout answers and input here; tabs in _Tabs, painting in _Paint,
// script members in _Members.
#pragma once

#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_ParentWindow.h"

enum GroupEdgeType : int32_t {
  GroupEdgeNone = 0,
  GroupEdgeEtched = 1,
  GroupEdgeRaised = 2,
  GroupEdgeSunken = 3,
  GroupEdgeRounded = 4,
  GroupEdgeRoundedSmall = 5,
  GroupEdgeShaded = 6,
  GroupEdgeShadeBox = 7,
  GroupEdgeRoundedSmallShaded = 8,
  GroupEdgeSolid = 9,
};

enum GroupOptions : uint32_t {
  GroupLeft = 0x1,
  GroupTop = 0x2,
  GroupRight = 0x4,
  GroupBottom = 0x8,
  GroupSides = 0xF,
  GroupCollapsable = 0x10,
  GroupCollapsed = 0x20,
  GroupCloseButton = 0x40,
  GroupImageTile = 0x100,
  GroupImageStretch = 0x200,
  GroupImageCenter = 0x400,
  GroupImageModes = 0x700,
  GroupInRadioGroup = 0x800,
  GroupAllowFocus = 0x1000,
  GroupCloseHot = 0x2000,
  GroupClosePressed = 0x4000,
};

// The edge-type names, searched in order; unknown names give none.
int32_t EdgeTypeFromName(const String& name);
String EdgeTypeName(int32_t type);
// A sides word ("all|collapsable", "top|collapsed", ...) as option bits.
uint32_t ParseEdgeSides(const String& text);

class Group;

// A tab of a group: a caption and the page it makes active. Not a window;
// out of layout.
class GroupTab : public Element {
  DT_OBJECT(GroupTab, Element)
  DT_SCRIPT_TYPE("ui-GroupTab", Element)

public:
  GroupTab();
  void Create() override {}

  const String& GetCaption() const { return m_caption; }
  void SetCaption(const String& caption);
  const String& GetPageFilter() const { return m_pageFilter; }
  void SetPageFilter(const String& filter);
  Group* GetGroup() const;
  // Makes the tab current: the form's pages swap from the previous tab's,
  // and the group fires "TabClicked".
  void TabClicked(GroupTab* previous, bool byUser);
  bool InitGroupTab(AttributeSet* attributes);

  plat::Rect rect{};
  bool hot = false;
  bool current = false;

private:
  String m_caption;
  String m_pageFilter;
};

class Group : public ParentWindow {
  DT_OBJECT(Group, ParentWindow)
  DT_SCRIPT_TYPE("ui-Group", ParentWindow)

public:
  Group() = default;
  ~Group() override;

  // --- Element, Window, ParentWindow ---------------------------------------
  void Create() override;
  bool GetNaturalHeight(double& out, double other) override;
  void ChildInserted(Element* child, Element* before) override;
  void ChildRemoved(Element* child) override;
  void OnAddedToForm() override;
  void SaveState() override;
  void LoadState() override;
  ColorRef GetDefaultBkColor() override;
  void Paint(DC* dc, const plat::Rect& update) override;
  bool MouseMove(const MouseInput& mouse) override;
  void MouseLeave(const MouseInput& mouse) override;
  bool LButtonDown(const MouseInput& mouse) override;
  void OnFontChanged() override;
  bool GetExtraLeftInset(double& out) override;
  bool GetExtraRightInset(double& out) override;
  bool GetExtraTopInset(double& out) override;
  bool GetExtraBottomInset(double& out) override;
  void Flash() override;
  bool AnimationStep(intptr_t argument) override;
  virtual void RefreshTabs();

  // --- model ---------------------------------------------------------------
  int32_t GetEdgeType() const { return m_edgeType; }
  void SetEdgeType(int32_t type);
  ColorRef GetEdgeColor() const { return m_edgeColor; }
  void SetEdgeColor(ColorRef color) { m_edgeColor = color; }
  uint32_t GetOptions() const { return m_options; }
  void SetOptions(uint32_t set, uint32_t clear) { m_options = (m_options & ~clear) | set; }
  // Replaces the side, toggle and collapsed bits; keeps a close button.
  void SetSides(uint32_t bits);
  Image* GetBkImage() const { return m_bkImage.Get(); }
  void SetBkImage(Image* image) { m_bkImage = image; }
  Image* GetCornerImage() const { return m_cornerImage.Get(); }
  void SetCornerImage(Image* image) { m_cornerImage = image; }
  // An image resource of the application by name (none without a root).
  bool FindImage(const String& name, Ref<Image>& out);
  const String& GetRadioGroup() const { return m_radioGroup; }
  void SetRadioGroup(const String& group);
  int32_t GetFlashLevel() const { return m_flashLevel; }
  bool IsCollapsed() const { return (m_options & GroupCollapsed) != 0; }
  // Collapsed, the group folds to its caption line, a set Height included.
  bool IsFolded() const override { return IsCollapsed(); }
  // Shows or hides the direct child windows by the collapsed bit.
  void ApplyCollapsed();
  int32_t FontHeight();
  plat::Rect GetToggleRect();
  plat::Rect GetCloseButtonRect();
  ColorRef GetCaptionColor();
  bool InitGroup(AttributeSet* attributes, NodeId* node);

  // --- tabs (DT_UI_Group_Tabs.cpp) -------------------------------------------
  Font* GetTabFont();
  void LayoutTabs();
  GroupTab* HitTestTabs();
  void SetCurrentTab(GroupTab* tab);
  GroupTab* GetCurrentTab() const { return m_currentTab.Get(); }
  void ForgetCurrentTab() { m_currentTab = nullptr; }
  void SetCurrentTabSlot(GroupTab* tab) { m_currentTab = tab; }
  String GetCurrentTabName() const;
  void SelectTabByName(const String& name);
  const plat::Rect& GetTabStripRect() const { return m_tabStrip; }
  void PaintTabs(DC* dc, ColorRef bar);

private:
  // The press loop the toggle, the close button and a plain press share:
  // the wait code it ended with.
  int TrackPress();
  void UpdateHotState(plat::Point p);
  // The painters: each turns the client rectangle into the interior.
  void PaintPlain(DC* dc, plat::Rect& rect);
  void PaintEdges(DC* dc, plat::Rect& rect);
  void PaintShaded(DC* dc, plat::Rect& rect);
  void PaintShadeBox(DC* dc, plat::Rect& rect);
  void PaintToggleAndCaption(DC* dc, plat::Rect caption, ColorRef background, ColorRef text);
  void PaintBackgroundImage(DC* dc, const plat::Rect& update, const plat::Rect& interior);

  int32_t m_edgeType = GroupEdgeNone;
  ColorRef m_edgeColor = NoColor;
  uint32_t m_options = GroupSides;
  Ref<Font> m_tabFont;
  Ref<GroupTab> m_currentTab;
  plat::Rect m_tabStrip{};
  Ref<Image> m_bkImage;
  Ref<Image> m_cornerImage;
  String m_radioGroup;
  int32_t m_flashLevel = 0;
};

// The accordion walk from a form: the matching group that is the target
// expands, the others collapse; matching groups are not entered.
void ExpandInRadioGroup(Element* element, const String& name, Group* target);
