/*
 * Builds and runs modal message boxes from a dialog template made in memory. The public functions
 * fill a Dialog and pass it to Show, which blocks until a button, Esc or the title bar ends the
 * box. Windows hands the Dialog's address to DialogProc at WM_INITDIALOG, where it is stored in
 * the window and Lay creates the controls and sizes the window. Later commands are checked against
 * the same Dialog, so it has to outlive the window.
 */
#include "platform/win/message_dialogs.hpp"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

// Pixels, not dialog units: Lay passes these sizes straight to CreateWindowExW.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kTextWidthLimit = 420;

// Window messages carry pointers and handles in integers.
template <typename Pointer>
Pointer FromInteger(LONG_PTR value) {
  return reinterpret_cast<Pointer>(value);  // NOLINT(performance-no-int-to-ptr)
}

// Ties a bit of the button mask to the control id, which is also the result code.
struct Button {
  DialogButton flag;
  int result;
  const wchar_t* caption;
};

// In the order the row shows them.
constexpr Button kButtons[] = {{kDialogOk, IDOK, L"OK"},
                               {kDialogYes, IDYES, L"&Ano"},
                               {kDialogNo, IDNO, L"&Ne"},
                               {kDialogCancel, IDCANCEL, L"Storno"}};

struct Dialog {
  std::wstring title;
  std::wstring text;
  const wchar_t* icon;
  unsigned buttons;

  // With Yes, No and Cancel this is IDYES (6). The value need not have a button in the mask; Lay
  // then sets no focus.
  int DefaultResult() const { return (buttons & kDialogOk) != 0 ? IDOK : IDYES; }
  // What Esc presses.
  int EscapeResult() const {
    // Tries the refusing answers first: Yes with No gives IDNO (7), OK alone gives IDOK (1).
    if ((buttons & kDialogCancel) != 0) return IDCANCEL;
    if ((buttons & kDialogNo) != 0) return IDNO;
    return IDOK;
  }
  // Keeps ids without a shown button, such as the -1 of the static controls, from ending the
  // dialog.
  bool Has(int result) const {
    return std::any_of(std::begin(kButtons), std::end(kButtons), [&](const Button& button) {
      return button.result == result && (buttons & button.flag) != 0;
    });
  }
};

SIZE TextSize(HWND window, HFONT font, const std::wstring& text) {
  // Declared before the selection, so it is destroyed after it and the device context is still
  // there when the selection ends.
  const win::WindowDc dc(window);
  const win::Selection selected(dc.Get(), font);
  // DT_CALCRECT draws nothing: the text is wrapped at this width, then right and bottom are set to
  // the space it takes. One word wider than the limit widens the rectangle.
  RECT bounds{0, 0, kTextWidthLimit, 0};
  ::DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  return {bounds.right, bounds.bottom};
}

HWND AddControl(HWND dialog, const wchar_t* kind, const wchar_t* text, DWORD style, int id,
                RECT place, HFONT font) {
  // For a child window the menu parameter is the control's id, which comes back in the low word of
  // WM_COMMAND.
  const HWND control =
      ::CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                        place.right - place.left, place.bottom - place.top, dialog,
                        FromInteger<HMENU>(id), ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

void Lay(HWND window, const Dialog& dialog) {
  // The font Windows made for DS_SETFONT; it belongs to the dialog, so it is not freed here.
  const auto font = FromInteger<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
  ::SetWindowTextW(window, dialog.title.c_str());
  const SIZE text = TextSize(window, font, dialog.text);
  const int textLeft = kMargin + kIconSize + kMargin;
  // The taller of icon and text sets the height: a text 13 pixels high starts (32 - 13) / 2 = 9
  // pixels below the icon's top.
  const int bodyHeight = std::max<int>(kIconSize, text.cy);
  const HWND icon = AddControl(window, L"STATIC", nullptr, SS_ICON, -1,
                               {kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize}, font);
  ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, dialog.icon)), 0);
  AddControl(window, L"STATIC", dialog.text.c_str(), SS_LEFT | SS_NOPREFIX, -1,
             {textLeft, kMargin + (bodyHeight - text.cy) / 2, textLeft + text.cx,
              kMargin + (bodyHeight - text.cy) / 2 + text.cy},
             font);

  int count = 0;
  for (const Button& button : kButtons) count += (dialog.buttons & button.flag) != 0 ? 1 : 0;
  // Yes and No take 2 * 75 + 6 = 156 pixels. With a text 100 wide, the client width is max(56 +
  // 100, 12 + 156) + 12 = 180 and the row starts at (180 - 156) / 2 = 12.
  const int rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  const int width = std::max<int>(textLeft + text.cx, kMargin + rowWidth) + kMargin;
  const int rowTop = kMargin + bodyHeight + kMargin;
  int left = (width - rowWidth) / 2;
  HWND focus = nullptr;
  for (const Button& button : kButtons) {
    if ((dialog.buttons & button.flag) == 0) continue;
    const bool isDefault = button.result == dialog.DefaultResult();
    const HWND control =
        AddControl(window, L"BUTTON", button.caption,
                   WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), button.result,
                   {left, rowTop, left + kButtonWidth, rowTop + kButtonHeight}, font);
    if (isDefault) focus = control;
    left += kButtonWidth + kButtonGap;
  }
  ::SendMessageW(window, DM_SETDEFID, static_cast<WPARAM>(dialog.DefaultResult()), 0);

  // The window round the client area, centred on the work area.
  RECT frame{0, 0, width, rowTop + kButtonHeight + kMargin};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The adjusted frame begins at negative coordinates, so its size is the difference of its edges.
  const int frameWidth = frame.right - frame.left;
  const int frameHeight = frame.bottom - frame.top;
  ::SetWindowPos(window, nullptr, work.left + (work.right - work.left - frameWidth) / 2,
                 work.top + (work.bottom - work.top - frameHeight) / 2, frameWidth, frameHeight,
                 SWP_NOZORDER);
  if (focus != nullptr) ::SetFocus(focus);
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // lParam is the pointer given to Show; later messages do not carry it, so it is kept in
    // DWLP_USER.
    case WM_INITDIALOG:
      ::SetWindowLongPtrW(window, DWLP_USER, lParam);
      Lay(window, *FromInteger<const Dialog*>(lParam));
      return FALSE;  // the focus is set
    case WM_COMMAND: {
      const auto& dialog = *FromInteger<const Dialog*>(::GetWindowLongPtrW(window, DWLP_USER));
      // A click on the Cancel button brings IDCANCEL too, but with the button's handle in lParam,
      // so it is answered through Has.
      const int id = LOWORD(wParam);
      // Esc comes as IDCANCEL from no control.
      if (id == IDCANCEL && lParam == 0) {
        ::EndDialog(window, dialog.EscapeResult());
      } else if (dialog.Has(id)) {
        ::EndDialog(window, id);
      }
      return TRUE;
    }
    case WM_CLOSE:
      ::EndDialog(window, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// A dialog template with no controls: they are laid out when it opens.
int Show(const Dialog& dialog) {
  // DWORDs give the template the alignment Windows requires, and the zeros leave its control count
  // at 0.
  std::vector<DWORD> storage(64, 0);
  auto* header = reinterpret_cast<DLGTEMPLATE*>(storage.data());
  header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  // A provisional size in dialog units; Lay sets the real one.
  header->cx = 100;
  header->cy = 50;
  // Windows reads these fields by position: menu, class, title, then the point size and face name
  // that DS_SETFONT announces.
  auto* words = reinterpret_cast<WORD*>(header + 1);
  *words++ = 0;  // no menu
  *words++ = 0;  // the dialog class
  *words++ = 0;  // no title yet
  *words++ = 8;  // point size of the font
  for (const wchar_t c : std::wstring(L"MS Shell Dlg")) *words++ = static_cast<WORD>(c);
  *words = 0;
  const INT_PTR result =
      ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), header, ::GetActiveWindow(),
                                &DialogProc, reinterpret_cast<LPARAM>(&dialog));
  // Windows reports a failure to open the dialog as 0 or -1, which the caller sees as a cancelled
  // box.
  return result <= 0 ? IDCANCEL : static_cast<int>(result);
}

}  // namespace

void ShowErrorMessage(const std::string& text) {
  // The temporary Dialog lives until this full expression ends, so through the whole modal call.
  Show({L"Chyba", win::ToWide(text), IDI_ERROR, kDialogOk});
}

void ShowInfoMessage(const std::string& text) {
  Show({L"Informace", win::ToWide(text), IDI_INFORMATION, kDialogOk});
}

int ShowConfirmMessage(const std::string& text, unsigned buttons) {
  return Show({L"Potvrzení", win::ToWide(text), IDI_QUESTION, buttons});
}

}  // namespace varto
