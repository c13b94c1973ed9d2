#include "setup/speed_button.hpp"

#include <cstddef>
#include <utility>

#include "platform/win/unique_handle.hpp"

namespace varto::setup {
namespace {

constexpr int kPictureGap = 10;  // between caption and picture (sbTools)

SIZE PictureSize(HBITMAP picture) {
  BITMAP info{};
  if (picture == nullptr || ::GetObjectW(picture, sizeof info, &info) == 0) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

// Embossed in the face's shades, as disabled buttons show their pictures.
void DrawDisabledPicture(HDC dc, HBITMAP picture, int left, int top) {
  DIBSECTION section{};
  if (::GetObjectW(picture, sizeof section, &section) != sizeof section ||
      section.dsBm.bmBitsPixel != 24 || section.dsBm.bmBits == nullptr) {
    return;
  }
  const BITMAP& bits = section.dsBm;
  const auto* rows = static_cast<const BYTE*>(bits.bmBits);
  const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  for (const auto& [shift, colour] : {std::pair{1, light}, std::pair{0, shadow}}) {
    for (int y = 0; y < bits.bmHeight; ++y) {
      // Bottom-up rows of blue, green, red.
      const BYTE* row =
          rows + static_cast<std::ptrdiff_t>(bits.bmHeight - 1 - y) * bits.bmWidthBytes;
      for (int x = 0; x < bits.bmWidth; ++x) {
        const BYTE* pixel = row + static_cast<std::ptrdiff_t>(x) * 3;
        if (pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255) continue;
        ::SetPixelV(dc, left + x + shift, top + y + shift, colour);
      }
    }
  }
}

}  // namespace

void DrawPicture(HDC dc, HBITMAP picture, int left, int top) {
  const SIZE size = PictureSize(picture);
  if (size.cx == 0) return;
  const win::UniqueMemoryDc source(::CreateCompatibleDC(dc));
  const win::Selection selected(source.Get(), picture);
  ::TransparentBlt(dc, left, top, size.cx, size.cy, source.Get(), 0, 0, size.cx, size.cy,
                   RGB(255, 0, 255));
}

void DrawSpeedButton(const DRAWITEMSTRUCT& item, const SpeedButtonLook& look) {
  const HDC dc = item.hDC;
  RECT frame = item.rcItem;
  const bool pressed = look.down || (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  ::DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

  const SIZE picture = PictureSize(look.picture);
  SIZE text{0, 0};
  if (!look.caption.empty()) {
    ::GetTextExtentPoint32W(dc, look.caption.c_str(), static_cast<int>(look.caption.size()), &text);
  }
  const int gap = picture.cx > 0 && text.cx > 0 ? (look.pictureRight ? kPictureGap : 4) : 0;
  const int shift = pressed ? 1 : 0;
  int left = (item.rcItem.left + item.rcItem.right - (picture.cx + gap + text.cx)) / 2 + shift;
  const int middle = (item.rcItem.top + item.rcItem.bottom) / 2 + shift;
  const int pictureLeft = look.pictureRight ? left + text.cx + gap : left;
  const int textLeft = look.pictureRight ? left : left + picture.cx + gap;
  if (picture.cx > 0) {
    if (disabled) {
      DrawDisabledPicture(dc, look.picture, pictureLeft, middle - picture.cy / 2);
    } else {
      DrawPicture(dc, look.picture, pictureLeft, middle - picture.cy / 2);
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
