// The window laid out for the screen it is on: the design's pixels are those
// of a 96 DPI screen, its fonts' heights too.
#include <string>
#include <utility>

#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "setup/main_window.hpp"
#include "setup/window_layout.hpp"

namespace varto::setup {
namespace {

HFONT MakeFont(int height, bool bold) {
  return ::CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

// A label's size when the design leaves it to the text.
SIZE TextSize(HWND window, HFONT font, const std::wstring& text) {
  const win::WindowDc dc(window);
  const win::Selection selected(dc.Get(), font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

void Move(HWND window, const RECT& place) {
  ::SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void TfrmMainDnSetup::ApplyDpi(int dpi) {
  // The controls take the new fonts before the old ones are deleted.
  win::UniqueFont font(MakeFont(Scaled(-11, dpi), false));
  win::UniqueFont boldFont(MakeFont(Scaled(-11, dpi), true));
  win::UniqueFont statusFont(MakeFont(Scaled(-16, dpi), true));
  ::SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
  for (const ControlDesign& design : WindowLayout()) {
    const HFONT chosen = ((design.look & kLookLarge) != 0  ? statusFont
                          : (design.look & kLookBold) != 0 ? boldFont
                                                           : font)
                             .Get();
    ::SendMessageW(Control(design.id), WM_SETFONT, reinterpret_cast<WPARAM>(chosen), FALSE);
    RECT place = PlaceOf(design, dpi);
    if (design.kind == ControlKind::SpinEdit) {
      Spin(design.id).Place(place, dpi);
      continue;
    }
    if (design.width == 0) {
      const SIZE size = TextSize(window_, chosen, win::ToWide(design.text));
      place.right = place.left + size.cx;
      place.bottom = place.top + size.cy;
    }
    Move(Control(design.id), place);
  }
  font_ = std::move(font);
  boldFont_ = std::move(boldFont);
  statusFont_ = std::move(statusFont);

  // The client area is what the bevel fills; the frame is as the system
  // draws it at this DPI.
  const RECT client = PlaceOf(*DesignOf(kBevel1), dpi);
  RECT outer{};
  RECT inner{};
  ::GetWindowRect(window_, &outer);
  ::GetClientRect(window_, &inner);
  ::SetWindowPos(window_, nullptr, 0, 0, client.right + (outer.right - outer.left) - inner.right,
                 client.bottom + (outer.bottom - outer.top) - inner.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace varto::setup
