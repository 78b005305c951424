// Keeping a studio object alive across a call that may release it.
//
// The studio's objects live as long as someone holds a Ref to them: the tree
// holds its node handlers, the shell its panels and searches, a menu bar its
// items, a page its wizard. Some calls let other code run before they return,
// and that code may drop the last of those Refs while a member function of the
// object is still running:
//   - a call that runs script: firing an event or a listener's OnEvent,
//     opening a form (its onLoad and handlers run), a script function;
//   - a call that runs a wait step: a modal form, a message box or one of the
//     studio's dialogs, a popup menu tracked until it closes, a loop of
//     WaitStep() until a build, a transfer or a peer answers;
//   - a call that removes a node or a tree item: the handler the tree held
//     for it goes with it, and a listener may close the page that owned it.
// A function that makes such a call and uses the object afterwards (its own
// members included) holds a KeepAlive on it for its whole body, so that the
// object lives until the function returns whatever the called code released.
#pragma once

#include "core/DT_Ref.h"

template <class T>
class KeepAlive {
public:
  explicit KeepAlive(T* object) : m_object(object) {}
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;

private:
  Ref<T> m_object;
};
