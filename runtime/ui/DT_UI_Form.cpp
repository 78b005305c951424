// Data-bound forms and the open-form registry. A CommonForm binds a
// recordset iterator (given, or opened from a "SELECT " data source on the
// default database), moves values between its data elements and the current
// row (children before their parent), follows the iterator's moves and
// commits, and indexes its elements by name. The registry lists every form
// from construction to destruction, in creation order.
#include "ui/DT_UI_Form.h"

#include "core/DT_Fatal.h"
#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "db/DT_DB_AppMembers.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_Recordset.h"
#include "db/DT_DB_RecordsetIterator.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_IPCQueue.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_DialogOwner.h"
#include "ui/DT_UI_FormElement.h"
#include "ui/DT_UI_HAL.h"
#include "values/DT_DateTime.h"

namespace {

std::vector<CommonForm*>* g_registry = nullptr;

std::vector<CommonForm*>& Registry() {
  if (!g_registry)
    g_registry = new std::vector<CommonForm*>();
  return *g_registry;
}

}  // namespace

bool IsQueryText(const String& text) {
  return text.Length() >= 7 && String(text.GetWChars(), 7).EqualsNoCase(u"SELECT ");
}

// --- registry -----------------------------------------------------------------------------

void InitOpenFormRegistry() { Registry(); }

void ReleaseFocusAdjust();

void TermOpenFormRegistry() {
  ReleaseFocusAdjust();
  delete g_registry;
  g_registry = nullptr;
}

int32_t GetOpenFormCount() { return g_registry ? int32_t(g_registry->size()) : 0; }

Ref<CommonForm> GetOpenForm(int32_t index) {
  if (!g_registry || index < 0 || index >= int32_t(g_registry->size()))
    return nullptr;
  return Ref<CommonForm>((*g_registry)[size_t(index)]);
}

Ref<CommonForm> FindOpenFormByNode(NodeId* node) {
  if (!node || !g_registry)
    return nullptr;
  for (CommonForm* f : *g_registry) {
    Ref<NodeId> n = f->GetNode();
    if (n && n->GetGuid() == node->GetGuid() && !node->GetGuid().IsNull())
      return Ref<CommonForm>(f);
  }
  return nullptr;
}

void InvalidateAllOpenForms() {
  for (int32_t i = 0; i < GetOpenFormCount(); ++i)
    if (Ref<CommonForm> f = GetOpenForm(i))
      f->Invalidate();
}

Ref<Form> GetDialogOwnerForm() {
  Ref<Form> candidate = Form::GetModalForm();
  if (!candidate)
    if (Window* focused = Window::GetFocusedElement())
      candidate = Ref<Form>(Form::Of(focused));
  if (!candidate)
    if (Ref<PlatformApp> app = GetPlatformApp()) {
      Ref<Object> f = app->GetDefaultForm();
      if (f && f->IsKindOf(u"Form"))
        candidate = Ref<Form>(static_cast<Form*>(f.Get()));
    }
  if (candidate && candidate->IsVisible(false))
    return candidate;
  for (int32_t i = 0; i < GetOpenFormCount(); ++i) {
    Ref<CommonForm> f = GetOpenForm(i);
    if (f && f->IsVisible(false))
      return Ref<Form>(f.Get());
  }
  int32_t n = GetOpenFormCount();
  return n ? Ref<Form>(GetOpenForm(n - 1).Get()) : nullptr;
}

Ref<CommonForm> OpenForm(NodeId* node, Form* owner, HAL* hal, const String&) {
  Status::ClearError();
  if (!node)
    return nullptr;
  if (Ref<CommonForm> existing = FindOpenFormByNode(node)) {
    existing->SetOwner(owner);
    return existing;
  }
  Var args;
  if (hal)
    args[u"HAL"].SetObject(hal);
  if (owner)
    args[u"Owner"].SetObject(owner);
  Ref<Object> made = CreateInstanceFromNode(node, args, true);
  if (!Status::IsOK() || !made || !made->IsKindOf(u"CommonForm"))
    return nullptr;
  return Ref<CommonForm>(static_cast<CommonForm*>(made.Get()));
}

// --- CommonForm ---------------------------------------------------------------------------

CommonForm::CommonForm() { Registry().push_back(this); }

CommonForm::~CommonForm() {
  if (g_registry) {
    auto& r = *g_registry;
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
  }
  if (m_iterator)
    m_iterator->RemoveListener(this, u"");
  EndEditLog(false);
}

void CommonForm::Create() {
  Ref<NodeId> node = GetNode();
  Ref<AttributeSet> a = node ? node->GetAttributes() : nullptr;
  m_commitAlways = a ? ParseBool(a->GetString(String(u"commitAlways"), String(u"0"))) : false;
  Form::Create();
}

void CommonForm::GetValue(Var& out) {
  out.Clear();
  if (m_iterator)
    out.SetObject(m_iterator.Get());
}

void CommonForm::SetValue(const Var& in) {
  Ref<Object> o = in.GetObject();
  if (o && o->IsKindOf(u"RecordsetIterator"))
    BindIterator(static_cast<RecordsetIterator*>(o.Get()));
  else
    BindIterator(nullptr);
}

Ref<RecordsetIterator> CommonForm::GetDataIterator() { return m_iterator; }

// A rebinding withdraws the form from the iterator it leaves, so an iterator
// that lives on elsewhere no longer drives this form.
void CommonForm::BindIterator(RecordsetIterator* it) {
  if (m_iterator && m_iterator.Get() != it)
    m_iterator->RemoveListener(this, u"");
  bool same = m_iterator.Get() == it;
  m_iterator = it;
  m_dataSource = String();
  if (it) {
    if (!same)
      it->AddListener(this, u"", false);
    if (IsOpen()) {
      if (!same) {
        EndEditLog(false);
        StartEditLog();
      }
      TransferData(false);
    }
  }
}

void CommonForm::StartEditLog() {
  EndEditLog(false);
  m_logged = m_iterator ? m_iterator->GetRecordset() : nullptr;
  if (m_logged)
    m_editLog = m_logged->BeginEditLog();
}

void CommonForm::EndEditLog(bool putBack) {
  if (m_logged)
    m_logged->EndEditLog(m_editLog, putBack);
  m_logged = nullptr;
  m_editLog = 0;
}

Ref<RecordsetIterator> CommonForm::OpenQuery(const String& sql) {
  Ref<Connection> connection = GetDefaultConnection();
  if (!connection) {
    Status::SetError(u"DT_ERR_DB_NO_DEFAULT_DB", FormatErrorMessage(u"DT_ERR_DB_NO_DEFAULT_DB"), 1);
    return nullptr;
  }
  Ref<Recordset> rs = connection->OpenRecordset(sql);
  if (!Status::IsOK() || !rs)
    return nullptr;
  return rs->OpenIterator(-1, 2);
}

void CommonForm::BindDataSource() {
  Status::ClearError();
  if (IsDesignMode() || m_dataSource.IsEmpty()) {
    BindIterator(nullptr);
    TransferData(false);
    return;
  }
  if (!IsQueryText(m_dataSource))
    return;
  Ref<RecordsetIterator> it = OpenQuery(m_dataSource);
  if (!it)
    return;
  Var v;
  v.SetObject(it.Get());
  SetValue(v);
}

void CommonForm::OnDataSourceChanged() {
  if (m_iterator)
    m_iterator->RemoveListener(this, u"");
  m_iterator = nullptr;
  BindDataSource();
}

void CommonForm::BindAtOpenHook() {
  if (IsDesignMode() || m_iterator)
    return;
  if (m_dataSource.IsEmpty()) {
    Ref<NodeId> node = GetNode();
    Ref<AttributeSet> a = node ? node->GetAttributes() : nullptr;
    if (a)
      m_dataSource = a->GetString(String(u"DataSource"), String());
  }
  if (!m_dataSource.IsEmpty())
    OnDataSourceChanged();
}

Var CommonForm::GetFieldValue(const String& source, const String& elementName) {
  Var v;
  if (!IsQueryText(source)) {
    if (m_iterator && m_iterator->RecordExists()) {
      Status::Push();
      Ref<Field> f = m_iterator->FindField(source, false);
      Status::Pop();
      if (f) {
        v = f->GetValue();
        v.WidenUtf8();  // elements show text as the store holds it
      }
    }
    return v;
  }
  if (m_iterator && m_iterator->RecordExists()) {
    Ref<Recordset> child = m_iterator->GetDetailRecordset(elementName);
    if (!child) {
      if (Ref<Recordset> rs = m_iterator->GetRecordset())
        rs->AddChildQuery(elementName, source);
      child = m_iterator->GetDetailRecordset(elementName);
    }
    if (child)
      v.SetObject(child->OpenIterator(-1, 2).Get());
    return v;
  }
  Ref<RecordsetIterator> it = OpenQuery(source);
  if (it)
    v.SetObject(it.Get());
  return v;
}

void CommonForm::SetFieldValue(const String& source, const Var& value) {
  if (IsQueryText(source) || !m_iterator || !m_iterator->RecordExists())
    return;
  Status::Push();
  Ref<Field> f = m_iterator->FindField(source, false);
  Status::Pop();
  if (f)
    f->SetValue(value);
}

namespace {

bool IsBlank(const Var& v) {
  if (VarIsUninit(v))
    return true;
  if (VarIsText(v)) {
    String t = v.GetStringW();
    for (int32_t i = 0; i < t.Length(); ++i) {
      char16_t c = t.GetWChars()[i];
      if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
        return false;
    }
    return true;
  }
  return v.GetType() == VarTypeDateTime && v.GetDateTime() == 0xFFFFFFFFu;
}

}  // namespace

void CommonForm::TransferOne(Element* e, Transfer how) {
  FormDataElement* d = static_cast<FormDataElement*>(e);
  uint32_t flags = d->GetDataFlags();
  const bool toData = how == Transfer::Save;
  const String& source = d->GetDataSource();
  // The user's edit is never replaced behind the user's back: only a move to
  // another row (after the edit was saved into the row it leaves) loads over it.
  if (!toData && how != Transfer::Load && !source.IsEmpty() && d->IsTouched())
    return;
  if (source.IsEmpty()) {
    if (flags & DataFlagEnabled)
      d->SetDataAvailable(m_iterator && m_iterator->RecordExists());
  } else {
    if (!toData && (flags & DataFlagRead)) {
      Var v = GetFieldValue(source, d->GetName());
      // A child query's iterator is opened afresh by every read: changes
      // under the form concern columns only.
      if (how == Transfer::ShowChanges && (IsQueryText(source) || d->HoldsRead(v)))
        return;
      d->SetValue(v);
      d->SetDataAvailable(!VarIsUninit(v));
      d->NoteLoaded(v);
    } else if (toData && (flags & DataFlagWrite)) {
      Var v;
      const bool asRead = d->GetValueToSave(v);
      if (!asRead && (flags & DataFlagBlankIsNull) && IsBlank(v))
        v.SetNull();
      // An element left untouched while the grid or a script changed its
      // column under it writes what the column holds now, so that edit stays
      // (a query source names no column).
      if (asRead && !IsQueryText(source)) {
        Var now = GetFieldValue(source, d->GetName());
        if (!VarIsUninit(now) && !now.IsEqual(v, true))
          v = std::move(now);
      }
      // A value the field refuses stays in the element, which stays changed.
      Status::Push();
      Status::ClearError();
      {
        Recordset::UserEdits typed(m_iterator ? m_iterator->GetRecordset().Get() : nullptr);
        SetFieldValue(source, v);
      }
      const bool refused = !Status::IsOK();
      if (refused && m_refused.IsEmpty())
        m_refused = Status::GetErrorText();
      Status::Pop();
      if (refused)
        return;
    }
    d->SetDirty(false);
  }
  if (how == Transfer::ShowChanges)
    return;
  const String& setting = d->GetSetting();
  if (!setting.IsEmpty()) {
    if (toData && (flags & DataFlagWrite)) {
      Var v;
      d->GetValue(v);
      Settings::Save(nullptr, setting, v);
    } else if (!toData && (flags & DataFlagRead)) {
      Var current;
      d->GetValue(current);
      d->SetValue(Settings::Load(nullptr, setting, current));
    }
  }
}

void CommonForm::TransferOver(Element* e, Transfer how) {
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    Element* c = e->GetChild(i);
    TransferOver(c, how);
    if (c->IsKindOf(u"FormDataElement"))
      TransferOne(c, how);
  }
}

void CommonForm::TransferData(bool toData) {
  if (toData) {
    KeepAlive<CommonForm> keep(this);  // the save's events may release the form
    SaveElements();
    return;
  }
  LoadElements(Transfer::Load);
}

void CommonForm::LoadElements(Transfer how) {
  // The transfer and "DataChange" run handlers that may release the form.
  KeepAlive<CommonForm> keep(this);
  TransferOver(this, how);
  if (how == Transfer::ShowChanges)
    return;
  Var args;
  if (m_iterator)
    args[u"iterator"].SetObject(m_iterator.Get());
  else
    args[u"iterator"].SetNull();
  FireEvent(String(u"DataChange"), args, true, true);
}

bool CommonForm::SaveElements() {
  const String outer = m_refused;  // a transfer inside a transfer (a commit's request) reports its own
  m_refused = String();
  TransferOver(this, Transfer::Save);
  const String refused = m_refused;
  m_refused = outer;
  if (refused.IsEmpty())
    return true;
  ShowMessageBox(refused, MbkError, MbkOk, this);
  return false;
}

void CommonForm::OnListenerEvent(EventRecord& record) {
  Form::OnListenerEvent(record);
  if (!m_iterator || record.GetSource() != static_cast<EventSource*>(m_iterator.Get()))
    return;
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"CurrencyChangeRequest") || name.EqualsNoCase(u"CommitRequest"))
    TransferData(true);
  else if (name.EqualsNoCase(u"CurrencyChangeComplete"))
    TransferData(false);
  else if (name.EqualsNoCase(u"CommitComplete") || name.EqualsNoCase(u"RefreshComplete"))
    LoadElements(Transfer::LoadKeepingEdits);
  else if (name.EqualsNoCase(u"FieldChanged"))
    LoadElements(Transfer::ShowChanges);
}

void CommonForm::OnOwnEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (!name.EqualsNoCase(u"Close")) {
    Form::OnOwnEvent(record);
    if (name.EqualsNoCase(u"Open")) {
      StartEditLog();
      TransferData(false);
    }
    return;
  }
  // The close's data work and handlers may release the form.
  KeepAlive<CommonForm> keep(this);
  // The data work comes before the form goes: a close it refuses leaves
  // the form open, with what the user typed still in its elements.
  if (!CloseData())
    m_formFlags &= ~(FormClosing | FormCancelled);  // the next close asks afresh
  Form::OnOwnEvent(record);
  if ((m_formFlags & FormClosing) && m_iterator) {
    m_iterator->RemoveListener(this, u"");
    m_iterator = nullptr;
  }
}

bool CommonForm::CloseData() {
  // A cancelled close (Escape, a cancel button) writes none of the user's
  // edits: the transfer is skipped, what the session wrote into rows it
  // moved away from is put back, and the form stops listening before the
  // commit, whose "CommitRequest" would transfer them all the same. The
  // commit still carries what the recordset held before the form opened.
  // commitAlways keeps the transfer of a cancelled close.
  const bool keepEdits = !(m_formFlags & FormCancelled) || m_commitAlways;
  if (keepEdits && !SaveElements() && (m_formFlags & FormClosing))
    return false;
  if (!(m_formFlags & FormClosing) || !m_iterator)
    return true;
  Ref<RecordsetIterator> it = m_iterator;
  if (!keepEdits) {
    it->RemoveListener(this, u"");
    EndEditLog(true);
  }
  if (m_formFlags & FormCommitOnClose) {
    if (Ref<Recordset> rs = it->GetRecordset()) {
      rs->Commit();
      if (!Status::IsOK()) {
        // Nothing is lost: the form stays open with the edits, and the
        // user sees why.
        const String message = Status::GetErrorText();
        Status::ClearError();
        if (!keepEdits) {
          it->AddListener(this, u"", false);
          StartEditLog();
        }
        ShowMessageBox(message, MbkError, MbkOk, this);
        return false;
      }
    }
  }
  EndEditLog(false);
  return true;
}

void CommonForm::Refresh(bool refetch) {
  Status::ClearError();
  if (refetch && m_iterator) {
    if (Ref<Recordset> rs = m_iterator->GetRecordset())
      rs->Refresh(true);
  } else if (refetch) {
    if (m_dataSource.IsEmpty()) {
      Ref<NodeId> node = GetNode();
      Ref<AttributeSet> a = node ? node->GetAttributes() : nullptr;
      if (a)
        m_dataSource = a->GetString(String(u"DataSource"), String());
    }
    if (IsQueryText(m_dataSource)) {
      Ref<RecordsetIterator> it = OpenQuery(m_dataSource);
      if (!it)
        return;
      BindIterator(it.Get());
    } else if (!m_dataSource.IsEmpty()) {
      TransferData(false);
    }
  }
  auto walk = [](auto&& self, Element* e) -> void {
    for (int32_t i = 0; i < e->GetChildCount(); ++i) {
      self(self, e->GetChild(i));
      e->GetChild(i)->RefreshData();
    }
  };
  walk(walk, this);
}

bool CommonForm::IsDirty() {
  if (m_iterator)
    if (Ref<Recordset> rs = m_iterator->GetRecordset())
      if (rs->IsDirty())
        return true;
  auto walk = [](auto&& self, Element* e) -> bool {
    for (int32_t i = 0; i < e->GetChildCount(); ++i) {
      if (e->GetChild(i)->IsDirty() || self(self, e->GetChild(i)))
        return true;
    }
    return false;
  };
  return walk(walk, this);
}

void CommonForm::RegisterNames(Element* e) {
  auto put = [&](Element* x) {
    for (auto& entry : m_names)
      if (entry.first.EqualsNoCase(x->GetName())) {
        entry.second = Ref<Element>(x);
        return;
      }
    m_names.emplace_back(x->GetName(), Ref<Element>(x));
  };
  auto walk = [&](auto&& self, Element* x) -> void {
    put(x);
    if (x->GetElementFlags() & ElementBoundary)
      return;
    for (int32_t i = 0; i < x->GetChildCount(); ++i)
      self(self, x->GetChild(i));
  };
  walk(walk, e);
}

void CommonForm::UnregisterNames(Element* e) {
  auto walk = [&](auto&& self, Element* x) -> void {
    // By the element, not its name: another element may hold the name.
    m_names.erase(std::remove_if(m_names.begin(), m_names.end(),
                                 [&](const auto& entry) { return entry.second.Get() == x; }),
                  m_names.end());
    if (x->GetElementFlags() & ElementBoundary)
      return;
    for (int32_t i = 0; i < x->GetChildCount(); ++i)
      self(self, x->GetChild(i));
  };
  walk(walk, e);
}

void CommonForm::DescendantAdded(Element* e) {
  Form::DescendantAdded(e);
  auto walk = [](auto&& self, Element* x) -> void {
    x->OnAddedToForm();
    for (int32_t i = 0; i < x->GetChildCount(); ++i)
      self(self, x->GetChild(i));
  };
  walk(walk, e);
  RegisterNames(e);
}

void CommonForm::DescendantRemoved(Element* e) {
  Form::DescendantRemoved(e);
  UnregisterNames(e);
}

bool CommonForm::RenameElement(const String& oldName, const String& newName) {
  for (auto it = m_names.begin(); it != m_names.end(); ++it)
    if (it->first.EqualsNoCase(oldName)) {
      Ref<Element> e = it->second;
      m_names.erase(it);
      for (auto& entry : m_names)
        if (entry.first.EqualsNoCase(newName)) {
          entry.second = e;
          return true;
        }
      m_names.emplace_back(newName, e);
      return true;
    }
  return true;
}

bool CommonForm::LookupElementName(const String& name, Ref<Element>& out) {
  for (auto& entry : m_names)
    if (entry.first.EqualsNoCase(name)) {
      out = entry.second;
      return true;
    }
  out = nullptr;
  return true;
}

// --- start-up: the registry, the default form and the deferred exit --------------------------

namespace {

bool OpenDefaultForm(NodeId* node, Ref<Object>& out) {
  Ref<CommonForm> form = OpenForm(node, nullptr, nullptr, String());
  if (!form)
    return false;
  out = Ref<Object>(form.Get());
  return true;
}

// Runs once the application holds the form: its Open and AfterOpen handlers
// already read it as the application's default form.
void ShowDefaultForm(Object* made) {
  if (!made || !made->IsKindOf(u"CommonForm"))
    return;
  CommonForm* form = static_cast<CommonForm*>(made);
  Var result;
  form->Open(result, false, nullptr, String());
  // No script opened this form to be told: a query data source that needs
  // the default database, where the application names none, says so (the
  // form stays open, unbound).
  Ref<PlatformApp> app = GetPlatformApp();
  if (form->IsOpen() && !form->GetDataIterator() && IsQueryText(form->GetDataSourceText()) && app &&
      !app->GetDefaultDatabaseNode())
    ShowMessageBox(FormatErrorMessage(u"DT_ERR_DB_NO_DEFAULT_DB").Trim(), MbkError, MbkOk, made);
}

void DestroyDefaultForm(Object* form) {
  if (form && form->IsKindOf(u"Window"))
    static_cast<Window*>(form)->Destroy();
}

// A deferred exit closes the modal form, else the first registered form that
// is not closing yet, one per pass.
int CloseNextForm() {
  Ref<Form> form = Form::GetModalForm();
  if (!form)
    for (int32_t i = 0; i < GetOpenFormCount(); ++i) {
      Ref<CommonForm> f = GetOpenForm(i);
      if (f && f->IsOpen() && !f->IsClosing()) {
        form = Ref<Form>(f.Get());
        break;
      }
    }
  if (!form)
    return 0;
  return form->Close() ? 1 : 2;
}

void* MessageBoxOwner(Object* owner) { return DialogOwnerWindow(owner); }

// Another process asked for this application (a start its instance policy
// refused, a script's bringToFront): the form running modally, else the one
// activated last, else the default form, else the first open one, comes to
// the front, restored first when minimised.
void BringFormToFront() {
  Ref<Form> form = Form::GetModalForm();
  if (!form || !form->IsOpen())
    form = Form::GetActiveForm();
  if (!form || !form->IsOpen()) {
    Ref<PlatformApp> app = GetPlatformApp();
    Ref<Object> made = app ? app->GetDefaultForm() : Ref<Object>();
    form = made && made->IsKindOf(u"Form") ? Ref<Form>(static_cast<Form*>(made.Get())) : Ref<Form>();
  }
  for (int32_t i = 0; (!form || !form->IsOpen()) && i < GetOpenFormCount(); ++i) {
    Ref<CommonForm> open = GetOpenForm(i);
    form = open && open->IsOpen() ? Ref<Form>(open.Get()) : Ref<Form>();
  }
  if (!form || !form->IsOpen())
    return;
  if (form->GetWindowState() == 0)
    form->SetWindowState(2);
  form->BringToFront(false, 2);
}

}  // namespace

bool StartOpenForms() {
  InitOpenFormRegistry();
  AppFormHooks hooks;
  hooks.openDefaultForm = &OpenDefaultForm;
  hooks.showDefaultForm = &ShowDefaultForm;
  hooks.destroyDefaultForm = &DestroyDefaultForm;
  SetAppFormHooks(hooks);
  WaitInputSource source = GetWaitInputSource();
  source.closeNextForm = &CloseNextForm;
  SetWaitInputSource(source);
  AppHostHooks host = GetAppHostHooks();
  host.dialogOwner = &MessageBoxOwner;
  SetAppHostHooks(host);
  IPCHooks ipc = GetIPCHooks();
  ipc.bringToFront = &BringFormToFront;
  SetIPCHooks(ipc);
  SetColorSchemeRepaintHook(&InvalidateAllOpenForms);
  return true;
}

void StopOpenForms() {
  SetAppFormHooks(AppFormHooks{});
  WaitInputSource source = GetWaitInputSource();
  source.closeNextForm = nullptr;
  SetWaitInputSource(source);
  AppHostHooks host = GetAppHostHooks();
  host.dialogOwner = nullptr;
  SetAppHostHooks(host);
  IPCHooks ipc = GetIPCHooks();
  ipc.bringToFront = nullptr;
  SetIPCHooks(ipc);
  SetColorSchemeRepaintHook(nullptr);
  TermOpenFormRegistry();
}

// --- app-Application.defaultForm --------------------------------------------------------------

namespace {

void GetDefaultFormP(void* self, Var& out) {
  App* app = static_cast<App*>(static_cast<Object*>(self));
  Ref<Object> form = app->GetDefaultForm();
  if (form)
    out.SetObject(form.Get());
  else
    out.SetNull();
}

}  // namespace

DT_NATIVE_BEGIN(UiAppDefaultForm)
  DT_NATIVE(u"app-Application", u"defaultForm-~get", GetDefaultFormP);
DT_NATIVE_END(UiAppDefaultForm)
