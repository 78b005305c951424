// Drawing of marker symbols into a margin cell.
#pragma once

#include "platform/codeedit/Editor.h"

namespace plat::codeedit {

// Draws the symbol centred in the cell; the box and line symbols of the
// folding margin draw their lines in the marker's background colour and
// their signs in its foreground colour, as fold margins are drawn.
void DrawMarker(DC& dc, const MarkerDef& marker, const Rect& cell);

// The fold marker a line shows in a folding margin, as a marker bit (0:
// none), from its fold level, its expansion and the next line's level.
uint32_t FoldMarkerBit(const Document& doc, int32_t line);

}  // namespace plat::codeedit
