#include "setup/spin_edit.hpp"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "common/base/text_number.hpp"
#include "platform/win/wide_text.hpp"

namespace varto::setup {
namespace {

HMENU AsMenu(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

}  // namespace

SpinEdit::SpinEdit(HWND parent, ControlId id) : range_(SpinRangeOf(id)) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  edit_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0, parent,
                            AsMenu(id), instance, nullptr);
  ::SendMessageW(edit_, EM_LIMITTEXT, static_cast<WPARAM>(range_.characters), 0);
  const int buttonsId = id == kSpinInterval ? kSpinIntervalButtons : kSpinLogSizeButtons;
  buttons_ = ::CreateWindowExW(
      0, UPDOWN_CLASSW, L"",
      WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0,
      0, 0, 0, parent, AsMenu(buttonsId), instance, nullptr);
  ::SendMessageW(buttons_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
  ::SendMessageW(buttons_, UDM_SETRANGE32, static_cast<WPARAM>(range_.minimum),
                 static_cast<LPARAM>(range_.maximum));
  // One entry that holds from second 0, so the step stays the same however long an arrow is held.
  UDACCEL step{0, static_cast<UINT>(range_.step)};
  ::SendMessageW(buttons_, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
  // Comes after the range is set, because the up-down keeps its position within the range it has
  // at that time.
  SetValue(range_.initial);
}

void SpinEdit::Place(const RECT& place, int dpi) {
  const int buttonsWidth = Scaled(kSpinButtonsWidth, dpi);
  const int height = place.bottom - place.top;
  ::SetWindowPos(edit_, nullptr, place.left, place.top, place.right - place.left - buttonsWidth,
                 height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(buttons_, nullptr, place.right - buttonsWidth, place.top, buttonsWidth, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

int SpinEdit::Value() const {
  // One character more for the null that GetWindowTextW writes; the resize below cuts the text to
  // what was copied.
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
  // An interval typed as 0 becomes 1; a value in range is not written again, so it causes no
  // further change notice.
  if (clamped != value) SetValue(clamped);
}

}  // namespace varto::setup
