/*
 * Paints an owner-drawn push button: the frame first, then picture and caption centred together as
 * one group. An enabled button's picture goes through TransparentBlt; a disabled one is drawn
 * pixel by pixel in two system colours, so only its outline counts, not its own colours. Both ways
 * leave magenta out. No state is kept between calls: all comes from the draw item and the look.
 */
#include "setup/speed_button.hpp"

#include <cstddef>
#include <utility>

#include "platform/win/unique_handle.hpp"
#include "setup/window_dpi.hpp"
#include "setup/window_layout.hpp"

namespace varto::setup {
namespace {

constexpr int kPictureGap = 10;  // between caption and picture (sbTools), at 96 DPI

// A null handle, or one GDI cannot describe, gives 0 by 0, which the callers take as no picture.
SIZE PictureSize(HBITMAP picture) {
  BITMAP info{};
  if (picture == nullptr || ::GetObjectW(picture, sizeof info, &info) == 0) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

// A picture's size on a screen of DPI dots an inch.
SIZE ScaledSize(SIZE size, int dpi) { return {Scaled(size.cx, dpi), Scaled(size.cy, dpi)}; }

// Embossed in the face's shades, as disabled buttons show their pictures;
// each of the picture's pixels a block as large as the DPI makes it.
void DrawDisabledPicture(HDC dc, HBITMAP picture, int left, int top, int dpi) {
  DIBSECTION section{};
  // GetObjectW fills a whole DIBSECTION only for a bitmap made as a DIB section; for others there
  // are no pixels to read here, and nothing is drawn.
  if (::GetObjectW(picture, sizeof section, &section) != sizeof section ||
      section.dsBm.bmBitsPixel != 24 || section.dsBm.bmBits == nullptr) {
    return;
  }
  const BITMAP& bits = section.dsBm;
  const auto* rows = static_cast<const BYTE*>(bits.bmBits);
  const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  const int offset = Scaled(1, dpi);
  // The light copy goes first, one design pixel down and right; the shadow copy then covers it
  // except along the edges, which gives the relief.
  for (const auto& [shift, colour] : {std::pair{offset, light}, std::pair{0, shadow}}) {
    // An opaque empty text fills a rectangle in the background colour.
    ::SetBkColor(dc, colour);
    // With a height of 16, y = 0 reads row 15 in memory, the top one on the screen.
    for (int y = 0; y < bits.bmHeight; ++y) {
      // Bottom-up rows of blue, green, red.
      const BYTE* row =
          rows + static_cast<std::ptrdiff_t>(bits.bmHeight - 1 - y) * bits.bmWidthBytes;
      for (int x = 0; x < bits.bmWidth; ++x) {
        const BYTE* pixel = row + static_cast<std::ptrdiff_t>(x) * 3;
        if (pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255) continue;
        // Both edges are scaled, so blocks meet without gaps: at 144 DPI pixel 0 covers 0 to 2 and
        // pixel 1 covers 2 to 3.
        const RECT block{left + shift + Scaled(x, dpi), top + shift + Scaled(y, dpi),
                         left + shift + Scaled(x + 1, dpi), top + shift + Scaled(y + 1, dpi)};
        ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &block, nullptr, 0, nullptr);
      }
    }
  }
}

}  // namespace

void DrawPicture(HDC dc, HBITMAP picture, int left, int top, int dpi) {
  const SIZE size = PictureSize(picture);
  if (size.cx == 0) return;
  const SIZE shown = ScaledSize(size, dpi);
  const win::UniqueMemoryDc source(::CreateCompatibleDC(dc));
  // Declared after the memory DC and so destroyed before it.
  const win::Selection selected(source.Get(), picture);
  ::TransparentBlt(dc, left, top, shown.cx, shown.cy, source.Get(), 0, 0, size.cx, size.cy,
                   RGB(255, 0, 255));
}

void DrawSpeedButton(const DRAWITEMSTRUCT& item, const SpeedButtonLook& look) {
  const HDC dc = item.hDC;
  RECT frame = item.rcItem;
  const bool pressed = look.down || (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const int dpi = DpiOf(item.hwndItem);
  ::DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

  const SIZE picture = ScaledSize(PictureSize(look.picture), dpi);
  SIZE text{0, 0};
  if (!look.caption.empty()) {
    ::GetTextExtentPoint32W(dc, look.caption.c_str(), static_cast<int>(look.caption.size()), &text);
  }
  const int gap =
      picture.cx > 0 && text.cx > 0 ? Scaled(look.pictureRight ? kPictureGap : 4, dpi) : 0;
  const int shift = pressed ? Scaled(1, dpi) : 0;
  // A picture of 16, a gap of 4 and a caption of 60 in a button from 0 to 120 start at (120 - 80)
  // / 2 = 20, the caption at 40; pressed at 96 DPI, both move by 1.
  int left = (item.rcItem.left + item.rcItem.right - (picture.cx + gap + text.cx)) / 2 + shift;
  const int middle = (item.rcItem.top + item.rcItem.bottom) / 2 + shift;
  const int pictureLeft = look.pictureRight ? left + text.cx + gap : left;
  const int textLeft = look.pictureRight ? left : left + picture.cx + gap;
  if (picture.cx > 0) {
    if (disabled) {
      DrawDisabledPicture(dc, look.picture, pictureLeft, middle - picture.cy / 2, dpi);
    } else {
      DrawPicture(dc, look.picture, pictureLeft, middle - picture.cy / 2, dpi);
    }
  }
  if (text.cx > 0) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    ::TextOutW(dc, textLeft, middle - text.cy / 2, look.caption.c_str(),
               static_cast<int>(look.caption.size()));
  }
}

}  // namespace varto::setup
