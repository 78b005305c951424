// Form: the top-level window of the user interface (ui-Form). A parent
// window with size modes fitted to the device's work area, a popup style,
// pages, the open / modal / popup / close life cycle with its events and
// vetoes, an owner, a result, the keyboard (focus order, Enter, Escape,
// accelerators) and the window mode it keeps between runs. CommonForm, the
// class of every ui-Form object, binds the form to a recordset iterator and
// moves values between its data elements and the current row.
//
// Form flag states: created closed (paintEnabled only). Open sets FormOpen
// and FormFirstPlacement (plus FormLoopRunning for a modal open or a popup).
// Close sets FormClosing first; when no listener aborts, the form's own
// handler clears FormOpen and FormLoopRunning, which ends a running loop;
// FormClosing stays until the next open. Every CommonForm is in the
// open-form registry from construction to destruction.
#pragma once

#include <vector>

#include "db/DT_DB_RecordsetIterator.h"
#include "ui/DT_UI_ParentWindow.h"

class Image;


enum FormFlags : uint32_t {
  FormIsMain = 0x1,
  FormLoopRunning = 0x2,
  FormClosing = 0x4,
  FormOpen = 0x8,
  FormCancelled = 0x10,
  FormFirstPlacement = 0x20,
  FormScanEnabled = 0x40,
  FormCommitOnClose = 0x80,
  FormSizeable = 0x100,
  FormCanMinimize = 0x200,
  FormCanMaximize = 0x400,
  FormEnterIsTab = 0x1000,
  FormListensToScanner = 0x2000,
  FormPopupLoop = 0x4000,
  FormPaintEnabled = 0x8000,
  FormOpenMaximized = 0x10000,
  FormAccelStale = 0x20000,
  FormFocusOrderStale = 0x40000,
  FormInCustomAccel = 0x80000,
  FormEscapeDisabled = 0x100000,
  FormOpenMinimized = 0x200000,
  FormCloseFromScript = 0x400000,
  FormSIPVisible = 0x800000,
  // Told of its activation since it was last deactivated.
  FormActivationHeard = 0x1000000,
};

enum FormSizeMode : int32_t { SizeDesktop = 0, SizeFullWorkspace = 1, SizeFullscreen = 2, SizeToFit = 3, SizeCustom = 4 };

// Up to four virtual-key codes; the codes not needed are 0.
struct KeyCombination {
  uint32_t codes[4] = {0, 0, 0, 0};
};

// The push-button interface the form drives for Enter and Escape; the push
// button widget implements it.
// The push button's part the form presses (Enter, Escape). Operations in
// this order: clear the down state, the user's click, the default and cancel
// tests, the image by reference and by name.
class ButtonControl {
public:
  virtual ~ButtonControl() = default;
  virtual void ResetPush() = 0;
  virtual void Click() = 0;
  virtual bool IsDefault() = 0;
  virtual bool IsCancel() = 0;
  virtual void SetImage(Image* image) = 0;
  virtual void LoadImage(const String& name) = 0;
};
// The widgets layer answers the button interface of an element ("PushButton").
// Answers the lookup it replaces, so a caller can put it back.
using ButtonControlLookup = ButtonControl* (*)(Element* element);
ButtonControlLookup SetButtonControlHook(ButtonControlLookup lookup);
ButtonControl* GetButtonControl(Element* element);

class Form : public ParentWindow {
  DT_OBJECT(Form, ParentWindow)
  DT_SCRIPT_TYPE("ui-Form", ParentWindow)

public:
  Form();
  ~Form() override;

  // The nearest form of an element, as a Form (null when none).
  static Form* Of(Element* e);
  static Ref<Form> GetActiveForm();
  static Ref<Form> GetModalForm();

  // --- FormOperations -------------------------------------------------------
  void Open(Var& result, bool modal, Form* owner, const String& filter);
  bool Close();
  bool IsOpen() const { return (m_formFlags & FormOpen) != 0; }
  void SetOwner(Form* owner) { m_owner = owner; }
  Ref<Form> GetOwner() const { return m_owner; }
  void SetHAL(HAL* hal) { SetHALRef(hal); }
  void MoveFocus(int32_t step);
  void MoveFocusFirst();
  bool Cancel();
  void PressDefault();
  void AbortClose() { m_formFlags &= ~FormClosing; }
  bool WasCancelled() const { return (m_formFlags & FormCancelled) != 0; }
  bool IsClosing() const { return (m_formFlags & FormClosing) != 0; }
  void GetResult(Var& out) const { out = m_result; }
  void SetResult(const Var& v) { m_result = v; }
  virtual void TransferData(bool) {}
  virtual Ref<RecordsetIterator> GetDataIterator() { return nullptr; }
  void SetPageFilter(const String& text) { ChangePage(text); }
  String GetPageFilter() const;
  bool IsDesignMode();
  void SetMain(bool on);
  void SetClipboardText(const Var& value);
  void GetClipboardText(Var& out);

  // --- Element and Window operations ----------------------------------------
  bool ResizeFromRect(const plat::Rect& r) override;
  void Create() override;
  bool GetNaturalWidth(double& out, double other) override;
  bool GetNaturalHeight(double& out, double other) override;
  void SetSize(int32_t w, int32_t h) override;
  void DescendantAdded(Element* e) override;
  void DescendantRemoved(Element* e) override;
  void OnLayoutComplete() override;
  void SaveState() override;
  void LoadState() override;
  void GetScrollOffset(int32_t& x, int32_t& y) override { x = m_clientOffset.x; y = m_clientOffset.y; }
  ColorRef GetDefaultBkColor() override;
  void Paint(DC* dc, const plat::Rect& r) override;
  void OnSize(bool) override {}
  bool OnMove() override;
  void OnActivate(bool active) override;
  // Whether the form's own window is the active one and the form has been
  // told so: focusing an element in it then fires no second "Activate".
  bool HeardActivation() const;
  // The activation notice of an emulated device's focus changes, which the
  // forms start-up installs (EmulatedHAL::SetActivationHook).
  static void NoticeEmulatedActivation(Element* form, bool active);
  void OnFocusElementChanged(Element* e) override;
  void OnDisplayChange() override;
  void OnMinimize() override;
  void OnRestore() override;
  // A popup ends without a choice when a modal box opens over it.
  void OnCancelMode() override;
  bool GetExtraLeftInset(double& out) override { return PopupInset(out); }
  bool GetExtraRightInset(double& out) override { return PopupInset(out); }
  bool GetExtraTopInset(double& out) override { return PopupInset(out); }
  bool GetExtraBottomInset(double& out) override { return PopupInset(out); }
  virtual void RefreshHook(bool) {}
  // At open, without an iterator: binds the DataSource attribute (CommonForm).
  virtual void BindAtOpenHook() {}
  virtual void OnDataSourceChanged() {}
  void OnEvent(EventRecord& record) override;
  virtual void OnOwnEvent(EventRecord& record);
  virtual void OnListenerEvent(EventRecord& record);

  // --- attributes and members -----------------------------------------------
  bool InitForm(AttributeSet* attributes, NodeId* node);
  static bool ValidateNode(NodeId* node, bool fix, OutputStream* out);
  uint32_t GetFormFlags() const { return m_formFlags; }
  void SetFormFlag(uint32_t bit, bool on) { m_formFlags = on ? (m_formFlags | bit) : (m_formFlags & ~bit); }
  int32_t GetSizeMode() const { return m_sizeMode; }
  void SetSizeMode(int32_t mode) { m_sizeMode = mode; }
  int32_t GetAlign() const { return m_align; }
  void SetAlign(int32_t align) { m_align = align; }
  int32_t GetFormStyle() const { return m_style; }
  void SetFormStyle(int32_t style) { m_style = style; }
  const String& GetDataSourceText() const { return m_dataSource; }
  void SetDataSourceText(const String& text) { m_dataSource = text; }
  void ApplyStyle();
  void Popup(Var& result, int32_t position, Element* relativeTo);
  void PositionPopup(int32_t position, Element* relativeTo);
  void ChangePage(const String& filter);
  void SwapPage(const String& add, const String& remove);
  bool IsPageVisible(const String& page) const;
  void ApplyPages(Element* element);
  void SetDesignGrid(int32_t x, int32_t y);
  void ShowDesignGrid(bool on);
  uint32_t GetDesignGrid() const { return m_designGrid; }
  Element* GetLastFocus() const { return m_lastFocus; }
  void SetLastFocus(Element* e) { m_lastFocus = e; }
  void RestoreFocus();
  void SetScannerListening(bool on);
  void TriggerScanner(bool on);
  static void SetGridSpacing(uint32_t& grid, int32_t x, int32_t y);

  // --- keyboard (DT_UI_FormKeys.cpp) ----------------------------------------
  void MarkFocusOrderStale() { m_formFlags |= FormFocusOrderStale; }
  void BuildFocusOrder();
  void BuildAcceleratorTable();
  const std::vector<Window*>& GetFocusOrder() { BuildFocusOrder(); return m_focusOrder; }
  bool HandleKey(Window* element, uint32_t key);
  bool OfferCustomAccelerator(uint32_t key, uint32_t) { return HandleKey(nullptr, key); }
  static int32_t MatchKeys(const KeyCombination& keys, uint32_t key);
  static bool ParseAccelerator(const String& text, KeyCombination& out);
  void SetCustomAccelerator(const String& command, const String& keyText);
  void AbortCustomAccelerator();
  size_t GetCustomAcceleratorCount() const { return m_customAccels.size(); }
  bool IsEnterTab() const { return (m_formFlags & FormEnterIsTab) != 0; }
  void SetCancelled(bool on) { SetFormFlag(FormCancelled, on); }
  void UpdateFocusElement();
  void RequestFocusAdjust();
  static void ExecuteFocusAdjust();

protected:
  void StartOpening();
  void ShowWindowForOpen();
  bool PopupInset(double& out) {
    out = m_style == 1 ? 1.0 : 0.0;
    return m_style == 1;
  }
  void PushInsideWorkArea(plat::Rect& n, const plat::Rect& work);
  void OnCloseEvent();

  String m_dataSource;
  uint32_t m_formFlags = FormPaintEnabled;
  int32_t m_align = 1;
  Ref<Form> m_owner;
  Var m_result;
  std::vector<String> m_pages;
  int32_t m_sizeMode = SizeDesktop;
  Element* m_lastFocus = nullptr;
  plat::Point m_clientOffset{};
  int32_t m_style = 0;
  uint32_t m_designGrid = 0;
  std::vector<Window*> m_focusOrder;
  struct ElementAccel {
    KeyCombination keys;
    Element* element;
  };
  std::vector<ElementAccel> m_elementAccels;
  struct CustomAccel {
    KeyCombination keys;
    String command;
    bool valid = true;
  };
  std::vector<CustomAccel> m_customAccels;
  Ref<Object> m_scannerSource;
};

class CommonForm : public Form {
  DT_OBJECT(CommonForm, Form)

public:
  CommonForm();
  ~CommonForm() override;

  void Create() override;
  void GetValue(Var& out) override;
  void SetValue(const Var& in) override;
  bool IsDirty() override;
  void DescendantAdded(Element* e) override;
  void DescendantRemoved(Element* e) override;
  void RefreshHook(bool refetch) override { Refresh(refetch); }
  void OnDataSourceChanged() override;
  void OnOwnEvent(EventRecord& record) override;
  void OnListenerEvent(EventRecord& record) override;
  bool LookupElementName(const String& name, Ref<Element>& out) override;

  void TransferData(bool toData) override;
  Ref<RecordsetIterator> GetDataIterator() override;
  void BindDataSource();
  void BindIterator(RecordsetIterator* it);
  void BindAtOpenHook() override;
  Var GetFieldValue(const String& source, const String& elementName);
  void SetFieldValue(const String& source, const Var& value);
  void Refresh(bool refetch);
  bool RenameElement(const String& oldName, const String& newName) override;
  bool GetCommitAlways() const { return m_commitAlways; }
  void SetCommitAlways(bool on) { m_commitAlways = on; }

private:
  // What a transfer over the elements does. A load shows the current row in
  // every bound element; a load keeping edits (after a refresh or a commit)
  // leaves an element the user changed with the user's text; showing changes
  // (a value changed under the form, through the grid or a script) reads
  // again only the untouched elements whose column no longer holds what they
  // read.
  enum class Transfer { Save, Load, LoadKeepingEdits, ShowChanges };
  void TransferOver(Element* e, Transfer how);
  void TransferOne(Element* e, Transfer how);
  void LoadElements(Transfer how);
  // Saves the elements into the current row; false (with the refusal shown
  // to the user) when a field refused a value.
  bool SaveElements();
  // The close's data work: the transfer, the put-back of a cancel and the
  // commit; false when the form must stay open (a refused value, a failed
  // commit), the message shown.
  bool CloseData();
  // The edit session: field writes on the bound recordset from the form's
  // opening, put back when the user cancels.
  void StartEditLog();
  void EndEditLog(bool putBack);
  void RegisterNames(Element* e);
  void UnregisterNames(Element* e);
  Ref<RecordsetIterator> OpenQuery(const String& sql);

  Ref<RecordsetIterator> m_iterator;
  bool m_commitAlways = false;
  Ref<Recordset> m_logged;
  int32_t m_editLog = 0;
  // The first refusal of the running transfer into the data.
  String m_refused;
  std::vector<std::pair<String, Ref<Element>>> m_names;
};

// A stored window mode: 1 maximised, 0 minimised, 2 anything else.
int32_t ReadWindowMode(const String& text);

// True when the text begins with "SELECT " (without regard to case).
bool IsQueryText(const String& text);

// The forms layer's start-up (the registry and the hooks of the application,
// the wait step and the message boxes) and shut-down.
bool StartOpenForms();
void StopOpenForms();

// The open-form registry.
void InitOpenFormRegistry();
void TermOpenFormRegistry();
int32_t GetOpenFormCount();
Ref<CommonForm> GetOpenForm(int32_t index);
Ref<CommonForm> FindOpenFormByNode(NodeId* node);
void InvalidateAllOpenForms();
Ref<Form> GetDialogOwnerForm();
Ref<CommonForm> OpenForm(NodeId* node, Form* owner, HAL* hal, const String& name);
