// The form designer's grid-size dialog, the re-layout of the design surface
// after a settings change and the "Group Elements" commands. The settings
// themselves (mode, grid, snap) are kept with the commands (AP_Command).
#pragma once

#include <cstdint>

#include "core/DT_String.h"

// The grid steps as the designer uses them (stored steps brought to
// 2..255).
int32_t GetFormGridX();
int32_t GetFormGridY();
// One grid step from the dialog's text: through Unit to pixels, rounded,
// at least 2 and at most 255.
int32_t GridStepFromText(const String& text);
// The "Set Grid Size" dialog; OK stores both steps, Cancel nothing.
void ShowGridSizeDialog();
// Pushes mode and grid into the design form that owns the selection.
void RelayoutDesignSurface();
// "Group Elements" along the alignment on the form that owns the selection.
void GroupElementsOfSelection(const String& alignment);
