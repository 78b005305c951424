// A drop-down's time on screen, the same for every control that opens one
// (the combo box's list, the date picker's calendar): the pop-up, already
// placed, is shown on top of every window and takes the mouse capture,
// then the application's wait steps run nested until the drop-down closes
// itself (it clears `open`), the application ends or the capture is taken
// away; then the capture is released and the pop-up hidden.
#pragma once

class Window;

// `redirectCapture`: presses on windows inside the pop-up (its scroll bar)
// go to them rather than to the pop-up.
void RunDropDown(Window& popup, bool redirectCapture, bool& open);
