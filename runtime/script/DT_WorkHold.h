// WorkHold: keeps a script object's engine object while work the object
// started runs on a thread of its own (a reader, a connection's worker).
//
// A script may let go of the object while its work runs; a collection would
// then end the work unheard. `Started` (main thread) takes a hold for one
// work; `Ended` (the work's own thread, when it is done) fires a private
// event that is delivered on the main thread, after every event the work
// fired before, and lets that hold go there. Holds are counted: each started
// work ends once. Scripts never see the private event.
#pragma once

#include <cstdint>

#include "system/DT_Event.h"

class ScriptObject;

class WorkHold : public EventSource, public EventListener {
public:
  explicit WorkHold(ScriptObject* owner);
  ~WorkHold() override;
  WorkHold(const WorkHold&) = delete;
  WorkHold& operator=(const WorkHold&) = delete;

  void Started();
  void Ended();

  void OnEvent(EventRecord& record) override;

private:
  ScriptObject* m_owner;
  int32_t m_held = 0;  // main thread only
};
