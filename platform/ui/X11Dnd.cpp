// XDND on the X11 display, both roles, protocol version 5.
//
// Formats and MIME types: text (CF_UNICODETEXT, CF_TEXT) travels as UTF-8
// under text/plain;charset=utf-8, UTF8_STRING and text/plain; a path list
// (CF_HDROP) as text/uri-list; a registered format as
// "application/x-morvane-format;name=<its name>". Effects are the actions
// XdndActionCopy, XdndActionMove and XdndActionLink.
//
// As a target, a drag of another program over one of our top-level windows
// is handed to the window system's targets (ForeignDragOver) with the formats
// it announces but no bytes; the bytes are fetched only on the drop, each
// transfer (INCR included) capped at kDropMaxBytes, text checked as UTF-8 and
// paths taken only from local file: URIs.
//
// The effect is the source's to say, as of each position: XDND messages carry
// no keys, so the keys held at a pointer event travel as the action of its
// XdndPosition and the actions listed in XdndActionList. With Ctrl and/or
// Shift held the list is narrowed to the one action they ask for; with
// neither it lists every allowed action, and the target takes the one it
// prefers. A target never reads the keys itself: by the time a busy target
// answers, the user may have let go of a key that was held at the drop.
//
// As a source, the drag loop calls Over while the pointer is over no window of
// ours: the XdndAware window under it gets XdndEnter and XdndPosition, and
// its XdndStatus answers are kept until the next position. The drop waits
// for the answer to the last position (a target answers each in turn, so an
// answer to an earlier one, still on its way when the pointer moved on,
// decides nothing) and then for XdndFinished, answering the target's
// requests for XdndSelection meanwhile. A busy target may take long to
// answer, so neither wait is a fixed time: each goes on while the target's
// window exists and the target has not been silent for kPeerSilenceMs.
#include "platform/ui/Clipboard.h"
#include "platform/ui/DropData.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Messages.h"
#include "platform/kernel/Utf8.h"
#include "platform/ui/internal/ForeignDrag.h"
#include "platform/ui/internal/Utf.h"

// The X headers come after ours: their macros would clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/internal/X11Dnd.h"

namespace plat::ui {

namespace {

constexpr long kVersion = 5;
constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};
constexpr const char* kFormatPrefix = "application/x-morvane-format;name=";
// How long another program may stay silent while we wait for it (a target
// for its answers to our drop, a selection's owner for the next part of its
// bytes): long enough for a program on a loaded machine, short enough that a
// hung one does not keep the user waiting for ever.
constexpr uint64_t kPeerSilenceMs = 30000;
// How often such a wait checks that the other program is still there.
constexpr uint64_t kPeerCheckMs = 200;

uint64_t NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec / 1000000);
}

template <class Pred>
Bool Matcher(::Display*, XEvent* ev, XPointer arg) {
  return (*reinterpret_cast<Pred*>(arg))(*ev) ? True : False;
}

// Waits until `end` (NowMs) for an event that matches, leaving the others
// queued.
template <class Pred>
bool WaitForEvent(::Display* dpy, XEvent* ev, uint64_t end, Pred match) {
  for (;;) {
    if (XCheckIfEvent(dpy, ev, &Matcher<Pred>, reinterpret_cast<XPointer>(&match))) return true;
    uint64_t now = NowMs();
    if (now >= end) return false;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<uint64_t>(end - now, 20)));
  }
}

// Reads and deletes the requestor's property (at most maxBytes); false when
// it is larger or cannot be read. Only 8-bit data is kept: INCR's size word
// and other formats read as empty.
bool ReadProperty(::Display* dpy, ::Window win, Atom property, size_t maxBytes, Atom* type, std::string* out) {
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, win, property, 0, static_cast<long>((maxBytes + 3) / 4), True, AnyPropertyType, type,
                         &format, &n, &after, &data) != Success) {
    return false;
  }
  bool ok = after == 0 && (data || n == 0);
  if (ok && data && format == 8) out->assign(reinterpret_cast<char*>(data), n);
  else if (ok && data && format != 8) out->clear();
  if (data) XFree(data);
  XFlush(dpy);
  return ok;
}

class X11DndImpl final : public X11Dnd, public ForeignDragSource {
public:
  X11DndImpl(::Display* dpy, ::Window root) : m_dpy(dpy), m_root(root) {
    const char* names[] = {"XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",
                           "XdndFinished", "XdndSelection", "XdndTypeList", "XdndActionCopy", "XdndActionMove",
                           "XdndActionLink", "INCR", "TARGETS", "MORVANE_DND", "text/uri-list", "XdndActionList"};
    XInternAtoms(m_dpy, const_cast<char**>(names), kAtomCount, False, m_atom);
    for (size_t i = 0; i < 3; ++i) m_text[i] = XInternAtom(m_dpy, kTextTypes[i], False);
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    a.override_redirect = True;
    m_win = XCreateWindow(m_dpy, m_root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                          CWEventMask | CWOverrideRedirect, &a);
  }
  ~X11DndImpl() override {
    if (m_win) XDestroyWindow(m_dpy, m_win);
  }

  void MakeAware(::Window xid) override {
    long version = kVersion;
    XChangeProperty(m_dpy, xid, A(aAware), XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&version), 1);
  }

  ForeignDragSource* Source() override { return this; }

  bool HandleEvent(XEvent& ev) override {
    if (ev.type == SelectionRequest && ev.xselectionrequest.selection == A(aSelection)) {
      AnswerRequest(ev.xselectionrequest);
      return true;
    }
    if (ev.type != ClientMessage || ev.xclient.format != 32) return false;
    Atom t = ev.xclient.message_type;
    const long* l = ev.xclient.data.l;
    if (t == A(aEnter)) TargetEnter(ev.xclient);
    else if (t == A(aPosition)) TargetPosition(ev.xclient);
    else if (t == A(aLeave)) TargetLeave(static_cast<::Window>(l[0]));
    else if (t == A(aDrop)) TargetDrop(ev.xclient);
    else if (t == A(aStatus)) SourceStatus(ev.xclient);
    else if (t == A(aFinished)) SourceFinished(ev.xclient);
    else return false;
    return true;
  }

  // --- source ------------------------------------------------------------------

  bool IsXdnd(const XEvent& e) const {
    if (e.type == SelectionRequest) return e.xselectionrequest.selection == A(aSelection);
    if (e.type != ClientMessage) return false;
    for (int i : {aEnter, aPosition, aStatus, aLeave, aDrop, aFinished}) {
      if (e.xclient.message_type == A(i)) return true;
    }
    return false;
  }

  void Begin(const DataObject& data, uint32_t allowed) override {
    m_data = &data;
    m_allowed = allowed;
    m_types.clear();
    for (uint32_t f : data.Formats()) {
      if (f == CF_UNICODETEXT || f == CF_TEXT) {
        for (Atom a : m_text) {
          if (std::find(m_types.begin(), m_types.end(), a) == m_types.end()) m_types.push_back(a);
        }
      } else if (f == CF_HDROP) {
        m_types.push_back(A(aUriList));
      } else {
        std::string name;
        if (GetClipboardFormatName(f, &name)) m_types.push_back(XInternAtom(m_dpy, (kFormatPrefix + name).c_str(), False));
      }
    }
    XChangeProperty(m_dpy, m_win, A(aTypeList), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(m_types.data()), static_cast<int>(m_types.size()));
    // Until keys say otherwise every allowed action is listed.
    m_listed = ~0u;
    ListActions(allowed);
    XSetSelectionOwner(m_dpy, A(aSelection), m_win, CurrentTime);
    m_target = None;
    XFlush(m_dpy);
  }

  uint32_t Over(POINT pt, uint32_t keys) override {
    if (!m_data) return DROPEFFECT_NONE;
    long version = 0;
    ::Window target = AwareWindowAt(pt, &version);
    if (target != m_target) {
      Leave();
      m_target = target;
      m_targetVersion = std::min(version, kVersion);
      m_accepted = false;
      m_statusEffect = DROPEFFECT_NONE;
      m_unanswered = 0;
      if (m_target) {
        long l[5] = {static_cast<long>(m_win), (m_targetVersion << 24) | (m_types.size() > 3 ? 1 : 0), 0, 0, 0};
        for (size_t i = 0; i < 3 && i < m_types.size(); ++i) l[2 + i] = static_cast<long>(m_types[i]);
        Send(m_target, A(aEnter), l);
      }
    }
    if (!m_target) return DROPEFFECT_NONE;
    // The keys as of this pointer event: the list is set before the position
    // that it goes with is sent.
    m_requested = RequestedEffect(keys);
    ListActions((keys & (MK_CONTROL | MK_SHIFT)) ? m_requested : m_allowed);
    long l[5] = {static_cast<long>(m_win), 0, (long(pt.x) << 16) | (pt.y & 0xFFFF), CurrentTime,
                 static_cast<long>(ActionOf(m_requested))};
    Send(m_target, A(aPosition), l);
    ++m_unanswered;
    XFlush(m_dpy);
    return m_accepted ? m_statusEffect : DROPEFFECT_NONE;
  }

  void Leave() override {
    if (m_target) {
      long l[5] = {static_cast<long>(m_win), 0, 0, 0, 0};
      Send(m_target, A(aLeave), l);
      XFlush(m_dpy);
    }
    m_target = None;
    m_accepted = false;
    m_unanswered = 0;
  }

  uint32_t Drop() override {
    if (!m_target) return DROPEFFECT_NONE;
    // The answer to the last position decides whether a drop is wanted.
    AwaitTarget([&] { return m_unanswered == 0; });
    if (!m_accepted || m_unanswered != 0) {
      Leave();
      return DROPEFFECT_NONE;
    }
    m_finished = false;
    m_finishedEffect = DROPEFFECT_NONE;
    long l[5] = {static_cast<long>(m_win), 0, CurrentTime, 0, 0};
    Send(m_target, A(aDrop), l);
    XFlush(m_dpy);
    AwaitTarget([&] { return m_finished; });
    m_target = None;
    if (!m_finished) return DROPEFFECT_NONE;
    return m_targetVersion >= 5 ? m_finishedEffect : m_statusEffect;
  }

  void End() override {
    m_data = nullptr;
    if (XGetSelectionOwner(m_dpy, A(aSelection)) == m_win) XSetSelectionOwner(m_dpy, A(aSelection), None, CurrentTime);
    XFlush(m_dpy);
  }

private:
  enum AtomIndex {
    aAware, aEnter, aPosition, aStatus, aLeave, aDrop, aFinished, aSelection, aTypeList, aActionCopy, aActionMove, aActionLink, aIncr, aTargets, aProperty, aUriList, aActionList, kAtomCount
  };
  Atom A(int i) const { return m_atom[i]; }

  void Send(::Window to, Atom type, const long l[5]) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = m_dpy;
    ev.xclient.window = to;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    for (int i = 0; i < 5; ++i) ev.xclient.data.l[i] = l[i];
    XSendEvent(m_dpy, to, False, NoEventMask, &ev);
  }

  Atom ActionOf(uint32_t effect) const {
    if (effect & DROPEFFECT_COPY) return A(aActionCopy);
    if (effect & DROPEFFECT_MOVE) return A(aActionMove);
    if (effect & DROPEFFECT_LINK) return A(aActionLink);
    return None;
  }
  uint32_t EffectOf(Atom action) const {
    if (action == A(aActionCopy)) return DROPEFFECT_COPY;
    if (action == A(aActionMove)) return DROPEFFECT_MOVE;
    if (action == A(aActionLink)) return DROPEFFECT_LINK;
    return DROPEFFECT_NONE;
  }

  // Sets XdndActionList to the actions of the effects (when they changed).
  void ListActions(uint32_t effects) {
    if (effects == m_listed) return;
    m_listed = effects;
    std::vector<Atom> actions;
    for (uint32_t e : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK}) {
      if (effects & e) actions.push_back(ActionOf(e));
    }
    XChangeProperty(m_dpy, m_win, A(aActionList), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(actions.data()), static_cast<int>(actions.size()));
  }

  // The effect the keys ask for among the allowed ones: Ctrl+Shift link,
  // Ctrl copy, Shift move, else the first allowed of copy, move, link; none
  // when the keys ask for one that is not allowed.
  uint32_t RequestedEffect(uint32_t keys) const {
    uint32_t want = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    if ((keys & MK_CONTROL) && (keys & MK_SHIFT)) want = DROPEFFECT_LINK;
    else if (keys & MK_CONTROL) want = DROPEFFECT_COPY;
    else if (keys & MK_SHIFT) want = DROPEFFECT_MOVE;
    want &= m_allowed;
    for (uint32_t e : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK}) {
      if (want & e) return e;
    }
    return DROPEFFECT_NONE;
  }

  long AwareVersion(::Window w) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(m_dpy, w, A(aAware), 0, 1, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        data && n == 1 && format == 32) {
      version = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return version >= 3 ? version : 0;
  }

  // The XdndAware window under the point: the top-level (or a window on the
  // way down to the deepest one) that carries the property.
  ::Window AwareWindowAt(POINT pt, long* version) {
    ::Window from = m_root, child = None;
    for (int depth = 0; depth < 32; ++depth) {
      int cx, cy;
      if (!XTranslateCoordinates(m_dpy, m_root, from, pt.x, pt.y, &cx, &cy, &child) || child == None) return None;
      if (child == m_win) return None;
      if ((*version = AwareVersion(child)) != 0) return child;
      from = child;
    }
    return None;
  }

  void SourceStatus(const XClientMessageEvent& e) {
    if (static_cast<::Window>(e.data.l[0]) != m_target || !m_target) return;
    if (m_unanswered > 0)
      --m_unanswered;
    m_accepted = (e.data.l[1] & 1) != 0;
    m_statusEffect = m_accepted ? EffectOf(static_cast<Atom>(e.data.l[4])) & m_allowed : DROPEFFECT_NONE;
    if (m_accepted && m_statusEffect == DROPEFFECT_NONE) m_statusEffect = m_requested;
  }

  void SourceFinished(const XClientMessageEvent& e) {
    if (m_finished) return;
    m_finished = true;
    bool accepted = (e.data.l[1] & 1) != 0;
    m_finishedEffect = accepted ? EffectOf(static_cast<Atom>(e.data.l[2])) & m_allowed : DROPEFFECT_NONE;
  }

  // Waits until done() holds, handling only XDND traffic (every other event
  // stays queued for the display). Gives up once the target's window is gone
  // or the target has been silent for kPeerSilenceMs.
  template <class Done>
  void AwaitTarget(Done done) {
    XFlush(m_dpy);
    uint64_t silentUntil = NowMs() + kPeerSilenceMs;
    while (!done()) {
      uint64_t now = NowMs();
      if (now >= silentUntil || !TargetExists()) return;
      XEvent ev;
      if (WaitEvent(&ev, std::min(silentUntil, now + kPeerCheckMs), [this](const XEvent& e) { return IsXdnd(e); })) {
        HandleEvent(ev);
        silentUntil = NowMs() + kPeerSilenceMs;
      }
    }
  }

  // False once the target's window has been destroyed (its program ended).
  bool TargetExists() {
    XWindowAttributes a;
    return m_target && XGetWindowAttributes(m_dpy, m_target, &a) != 0;
  }

  // The bytes of a type we offer, as the requestor gets them.
  bool BytesFor(Atom target, std::string* out) {
    if (!m_data) return false;
    if (std::find(std::begin(m_text), std::end(m_text), target) != std::end(m_text)) {
      std::u16string text;
      if (m_data->GetText(&text)) {
        *out = ToUtf8(text);
        return true;
      }
      std::vector<uint8_t> bytes;
      if (!m_data->Get(CF_TEXT, &bytes)) return false;
      out->assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
      return true;
    }
    std::vector<uint8_t> bytes;
    if (target == A(aUriList)) {
      std::vector<std::u16string> paths;
      bool wide = false;
      if (!m_data->Get(CF_HDROP, &bytes) || !ReadPathList(bytes.data(), bytes.size(), &paths, &wide)) return false;
      *out = MakeUriList(paths);
      return true;
    }
    char* name = XGetAtomName(m_dpy, target);
    if (!name) return false;
    std::string type = name;
    XFree(name);
    if (type.rfind(kFormatPrefix, 0) != 0) return false;
    uint32_t format = RegisterClipboardFormat(type.c_str() + std::strlen(kFormatPrefix));
    if (!format || !m_data->Get(format, &bytes)) return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
  }

  void AnswerRequest(const XSelectionRequestEvent& r) {
    Atom prop = r.property == None ? r.target : r.property, answered = None;
    std::string bytes;
    if (r.target == A(aTargets)) {
      std::vector<Atom> list = m_types;
      list.push_back(A(aTargets));
      XChangeProperty(m_dpy, r.requestor, prop, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
      answered = prop;
    } else if (BytesFor(r.target, &bytes) &&
               bytes.size() + 64 < static_cast<size_t>(XExtendedMaxRequestSize(m_dpy) ? XExtendedMaxRequestSize(m_dpy)
                                                                                        : XMaxRequestSize(m_dpy)) * 4) {
      XChangeProperty(m_dpy, r.requestor, prop, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
      answered = prop;
    }
    AnswerSelectionRequest(m_dpy, r, answered);
  }

  // --- target ------------------------------------------------------------------

  void TargetEnter(const XClientMessageEvent& e) {
    TargetLeave(m_source);
    long version = (e.data.l[1] >> 24) & 0xFF;
    if (version < 3) return;
    m_source = static_cast<::Window>(e.data.l[0]);
    m_sourceVersion = std::min(version, kVersion);
    m_offered.clear();
    if (e.data.l[1] & 1) {
      m_offered = AtomList(m_source, A(aTypeList), 1024);
    } else {
      for (int i = 2; i < 5; ++i) {
        if (e.data.l[i]) m_offered.push_back(static_cast<Atom>(e.data.l[i]));
      }
    }
    m_offer = DataObject();
    for (Atom a : m_offered) {
      uint32_t f = FormatOfType(a);
      if (f == CF_UNICODETEXT) {
        m_offer.Offer(CF_UNICODETEXT);
        m_offer.Offer(CF_TEXT);
      } else if (f) {
        m_offer.Offer(f);
      }
    }
  }

  // An ATOM-list property of another client's window (at most `most`
  // atoms); empty when it is missing or of another shape.
  std::vector<Atom> AtomList(::Window w, Atom property, long most) {
    std::vector<Atom> list;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_dpy, w, property, 0, most, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        data && format == 32) {
      const long* atoms = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < n; ++i) list.push_back(static_cast<Atom>(atoms[i]));
    }
    if (data) XFree(data);
    return list;
  }

  // The format a MIME type stands for; 0 for types we do not take.
  uint32_t FormatOfType(Atom a) {
    if (std::find(std::begin(m_text), std::end(m_text), a) != std::end(m_text)) return CF_UNICODETEXT;
    if (a == A(aUriList)) return CF_HDROP;
    char* name = XGetAtomName(m_dpy, a);
    if (!name) return 0;
    std::string type = name;
    XFree(name);
    if (type.rfind(kFormatPrefix, 0) != 0 || type.size() == std::strlen(kFormatPrefix)) return 0;
    return RegisterClipboardFormat(type.c_str() + std::strlen(kFormatPrefix));
  }

  // What the source offers at a position: the action it asks for and the
  // actions it lists in XdndActionList (the keys held there, see above). Our
  // targets are told these as the allowed effects with no keys, so they take
  // the one asked for, or their own choice among several. No action asks for
  // nothing; another action we do not know, with none listed we know, counts
  // as copy.
  uint32_t SourceOffers(Atom action) {
    uint32_t e = EffectOf(action);
    if (action == None) return e;
    for (Atom a : AtomList(m_source, A(aActionList), 16)) e |= EffectOf(a);
    return e ? e : DROPEFFECT_COPY;
  }

  void TargetPosition(const XClientMessageEvent& e) {
    if (!m_source || static_cast<::Window>(e.data.l[0]) != m_source) return;
    m_sourcePoint = POINT{static_cast<int32_t>((e.data.l[2] >> 16) & 0xFFFF), static_cast<int32_t>(e.data.l[2] & 0xFFFF)};
    m_sourceAllowed = SourceOffers(static_cast<Atom>(e.data.l[4]));
    m_targetWindow = e.window;
    uint32_t effect = ForeignDragOver(m_offer, m_sourcePoint, 0, m_sourceAllowed);
    m_targetEffect = effect;
    long l[5] = {static_cast<long>(e.window), (effect ? 1 : 0) | 2, 0, 0, static_cast<long>(ActionOf(effect))};
    Send(m_source, A(aStatus), l);
    XFlush(m_dpy);
  }

  void TargetLeave(::Window source) {
    if (!m_source || source != m_source) return;
    ForeignDragLeave();
    m_source = None;
    m_offered.clear();
    m_offer = DataObject();
  }

  void TargetDrop(const XClientMessageEvent& e) {
    if (!m_source || static_cast<::Window>(e.data.l[0]) != m_source) return;
    ::Window source = m_source;
    Time time = m_sourceVersion >= 1 ? static_cast<Time>(e.data.l[2]) : CurrentTime;
    uint32_t effect = DROPEFFECT_NONE;
    if (m_targetEffect) {
      DataObject data = Fetch(time);
      effect = ForeignDrop(data, m_sourcePoint, 0, m_sourceAllowed);
    } else {
      ForeignDragLeave();
    }
    long l[5] = {static_cast<long>(m_targetWindow ? m_targetWindow : e.window), effect ? 1 : 0,
                 static_cast<long>(ActionOf(effect)), 0, 0};
    Send(source, A(aFinished), l);
    XFlush(m_dpy);
    m_source = None;
    m_offered.clear();
    m_offer = DataObject();
  }

  // The dropped bytes of every type we take, checked.
  DataObject Fetch(Time time) {
    DataObject data;
    bool haveText = false;
    for (Atom text : m_text) {
      if (haveText || std::find(m_offered.begin(), m_offered.end(), text) == m_offered.end()) continue;
      std::string bytes;
      if (!Transfer(text, time, &bytes) || !IsValidUtf8(bytes)) continue;
      data.SetText(FromUtf8(bytes));
      bytes.push_back(0);
      data.Set(CF_TEXT, std::vector<uint8_t>(bytes.begin(), bytes.end()));
      haveText = true;
    }
    for (Atom a : m_offered) {
      uint32_t f = FormatOfType(a);
      if (!f || f == CF_UNICODETEXT) continue;
      std::string bytes;
      if (!Transfer(a, time, &bytes)) continue;
      if (f == CF_HDROP) {
        std::vector<std::u16string> paths;
        if (ReadUriList(bytes, &paths)) data.Set(CF_HDROP, MakePathList(paths));
      } else {
        data.Set(f, std::vector<uint8_t>(bytes.begin(), bytes.end()));
      }
    }
    return data;
  }

  template <class Pred>
  bool WaitEvent(XEvent* ev, uint64_t end, Pred match) {
    return WaitForEvent(m_dpy, ev, end, match);
  }

  // One conversion of XdndSelection to the type, INCR included, never more
  // than kDropMaxBytes.
  bool Transfer(Atom type, Time time, std::string* out) {
    return ReadSelection(m_dpy, m_win, A(aSelection), type, A(aProperty), time, kDropMaxBytes, out);
  }

  ::Display* m_dpy;
  ::Window m_root;
  ::Window m_win = None;
  Atom m_atom[kAtomCount] = {};
  Atom m_text[3] = {};

  // Source role.
  const DataObject* m_data = nullptr;
  uint32_t m_allowed = 0;
  std::vector<Atom> m_types;
  ::Window m_target = None;
  long m_targetVersion = 0;
  // Positions sent to the target and not answered yet.
  int m_unanswered = 0;
  bool m_accepted = false;
  uint32_t m_statusEffect = DROPEFFECT_NONE;
  bool m_finished = false;
  uint32_t m_finishedEffect = DROPEFFECT_NONE;
  // The effect the last position asked for, and the effects XdndActionList holds.
  uint32_t m_requested = DROPEFFECT_NONE;
  uint32_t m_listed = 0;

  // Target role.
  ::Window m_source = None;
  long m_sourceVersion = 0;
  std::vector<Atom> m_offered;
  DataObject m_offer;
  POINT m_sourcePoint{};
  uint32_t m_sourceAllowed = 0;
  uint32_t m_targetEffect = DROPEFFECT_NONE;
  ::Window m_targetWindow = None;
};

}  // namespace

bool ReadSelection(::Display* dpy, ::Window requestor, Atom selection, Atom type, Atom property, Time time,
                   size_t maxBytes, std::string* out) {
  out->clear();
  const Atom incr = XInternAtom(dpy, "INCR", False);
  const ::Window owner = XGetSelectionOwner(dpy, selection);
  if (owner == None) return false;
  XDeleteProperty(dpy, requestor, property);
  XConvertSelection(dpy, selection, type, property, requestor, time);
  XFlush(dpy);
  // Each step waits while the owner keeps the selection and has not been
  // silent for kPeerSilenceMs: a busy owner may take long to answer.
  uint64_t end = NowMs() + kPeerSilenceMs;
  auto await = [&](XEvent* ev, auto match) {
    for (;;) {
      uint64_t now = NowMs();
      if (now >= end) return false;
      if (WaitForEvent(dpy, ev, std::min(end, now + kPeerCheckMs), match)) return true;
      if (XGetSelectionOwner(dpy, selection) != owner) return false;
    }
  };
  XEvent ev;
  if (!await(&ev, [requestor, selection](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == requestor && e.xselection.selection == selection;
      }))
    return false;
  if (ev.xselection.property == None) return false;
  Atom got;
  if (!ReadProperty(dpy, requestor, property, maxBytes, &got, out)) return false;
  if (got != incr) return true;
  // INCR: each new value of the property is the next chunk; an empty one
  // ends. Deleting each value read asks the owner for the next.
  out->clear();
  for (;;) {
    if (!await(&ev, [requestor, property](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == requestor && e.xproperty.atom == property &&
                 e.xproperty.state == PropertyNewValue;
        }))
      return false;
    std::string chunk;
    if (!ReadProperty(dpy, requestor, property, maxBytes, &got, &chunk)) return false;
    if (got == None) continue;  // a notice of a value already read
    if (chunk.empty()) return true;
    if (out->size() + chunk.size() > maxBytes) return false;
    out->append(chunk);
    end = NowMs() + kPeerSilenceMs;
  }
}

void AnswerSelectionRequest(::Display* dpy, const XSelectionRequestEvent& r, Atom property) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = r.display;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.time = r.time;
  reply.property = property;
  XSendEvent(dpy, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(dpy);
}

std::unique_ptr<X11Dnd> MakeX11Dnd(::Display* dpy, ::Window root) { return std::make_unique<X11DndImpl>(dpy, root); }

}  // namespace plat::ui
