// Drags that cross to other programs. A display that reaches other programs
// gives the drag loop a ForeignDragSource, which carries a drag on to their
// windows once the pointer is over none of ours; the display hands their
// drags over our windows to the Foreign* calls, which find and ask our
// targets as the drag loop does.
#pragma once

#include <cstdint>

#include "platform/ui/DragDrop.h"

namespace plat::ui {

class ForeignDragSource {
public:
  virtual ~ForeignDragSource() = default;
  // A drag of ours starts; the data stays alive until End.
  virtual void Begin(const DataObject& data, uint32_t allowed) = 0;
  // The pointer at pt (screen) over no window of ours: the effect the
  // program under it last answered, DROPEFFECT_NONE when none takes it.
  virtual uint32_t Over(POINT pt, uint32_t keyState) = 0;
  // The pointer went back to our windows.
  virtual void Leave() = 0;
  // Drops on the program last told; waits (bounded) for its answer and
  // returns the effect it reported.
  virtual uint32_t Drop() = 0;
  virtual void End() = 0;
};

// Another program's drag over our windows (screen points). Over and Drop
// answer the effect our target takes, cut to allowed.
uint32_t ForeignDragOver(const DataObject& data, POINT pt, uint32_t keyState, uint32_t allowed);
void ForeignDragLeave();
uint32_t ForeignDrop(const DataObject& data, POINT pt, uint32_t keyState, uint32_t allowed);

}  // namespace plat::ui
