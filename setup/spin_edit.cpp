#include "setup/spin_edit.hpp"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "common/text_number.hpp"
#include "platform/win/wide_text.hpp"

namespace varto::setup {
namespace {

HMENU AsMenu(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

}  // namespace

SpinEdit::SpinEdit(HWND parent, const ControlDesign& design, HFONT font)
    : range_(SpinRangeOf(design.id)) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  edit_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, design.left,
                            design.top, design.width, design.height, parent, AsMenu(design.id),
                            instance, nullptr);
  ::SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ::SendMessageW(edit_, EM_LIMITTEXT, static_cast<WPARAM>(range_.characters), 0);
  const int buttonsId = design.id == kSpinInterval ? kSpinIntervalButtons : kSpinLogSizeButtons;
  // Aligned right, the up-down takes its width from the edit.
  buttons_ = ::CreateWindowExW(
      0, UPDOWN_CLASSW, L"",
      WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0,
      0, 0, 0, parent, AsMenu(buttonsId), instance, nullptr);
  ::SendMessageW(buttons_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
  // Side by side, the two exactly as wide as the design.
  RECT placed{};
  ::GetWindowRect(buttons_, &placed);
  const int buttonsWidth = placed.right - placed.left;
  ::SetWindowPos(edit_, nullptr, design.left, design.top, design.width - buttonsWidth,
                 design.height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(buttons_, nullptr, design.left + design.width - buttonsWidth, design.top,
                 buttonsWidth, design.height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SendMessageW(buttons_, UDM_SETRANGE32, static_cast<WPARAM>(range_.minimum),
                 static_cast<LPARAM>(range_.maximum));
  UDACCEL step{0, static_cast<UINT>(range_.step)};
  ::SendMessageW(buttons_, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
  SetValue(range_.initial);
}

int SpinEdit::Value() const {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit_)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(edit_, text.data(), static_cast<int>(text.size()))));
  return ParseInt32(win::ToUtf8(text)).value_or(range_.minimum);
}

void SpinEdit::SetValue(int value) {
  const int clamped = std::clamp(value, range_.minimum, range_.maximum);
  ::SendMessageW(buttons_, UDM_SETPOS32, 0, static_cast<LPARAM>(clamped));
  ::SetWindowTextW(edit_, std::to_wstring(clamped).c_str());
}

void SpinEdit::ClampTyped() {
  const int value = Value();
  const int clamped = std::clamp(value, range_.minimum, range_.maximum);
  if (clamped != value) SetValue(clamped);
}

}  // namespace varto::setup
