// The form designer's settings, shared by every open form: the layout mode
// (absolute coordinates or the runtime's flow), the grid steps and snap to
// grid. Mode and grid are stored in the common settings at once; snap
// follows the menu toggle "FormLayoutSnap".
#pragma once

#include <cstdint>

#include "core/DT_String.h"

// Reads the stored settings (grid 10 x 10 and absolute layout by default;
// stored grid steps are brought to 2..255).
void LoadFormLayoutSettings();
void UnloadFormLayoutSettings();
bool IsFormLayoutAbsolute();
bool IsFormLayoutSnap();
int32_t GetFormGridX();
int32_t GetFormGridY();
// 1: absolute, anything else: relative; stored, then the design surface
// of the selection is laid out again.
void SetFormLayoutMode(int32_t mode);
void SetFormGrid(int32_t x, int32_t y);
void SetFormLayoutSnap(bool on);
// One grid step from the dialog's text: through Unit to pixels, rounded,
// at least 2 and at most 255.
int32_t GridStepFromText(const String& text);
// The "Set Grid Size" dialog; OK stores both steps, Cancel nothing.
void ShowGridSizeDialog();
// Pushes mode and grid into the design form that owns the selection.
void RelayoutDesignSurface();
// "Group Elements" along the alignment on the form that owns the selection.
void GroupElementsOfSelection(const String& alignment);
// Whether the form that owns the selection is open in the designer.
bool IsSelectionFormDesigned();
