#pragma once
// Speed buttons: flat push buttons that take no focus, drawn by us with a
// picture and, where they have one, a caption. Pictures, gaps and shifts
// are scaled to the button's DPI; the caption comes in the font it holds.
#include <windows.h>

#include <string>

namespace varto::setup {

struct SpeedButtonLook {
  HBITMAP picture;       // magenta is transparent; may be null
  std::wstring caption;  // may be empty
  bool down;             // drawn pressed although not held
  bool pictureRight;     // the picture right of the caption, else left
};

void DrawSpeedButton(const DRAWITEMSTRUCT& item, const SpeedButtonLook& look);

// Draws a picture with its magenta parts left out, its pixels those of a
// 96 DPI screen scaled to DPI.
void DrawPicture(HDC dc, HBITMAP picture, int left, int top, int dpi);

}  // namespace varto::setup
