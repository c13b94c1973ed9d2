#include "setup/main_window.hpp"

#include <commctrl.h>

#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/win/system_message.hpp"
#include "platform/win/wide_text.hpp"
#include "setup/group_box.hpp"
#include "setup/speed_button.hpp"
#include "setup/window_class.hpp"
#include "setup/window_dpi.hpp"
#include "setup/window_layout.hpp"

namespace varto::setup {
namespace {

constexpr wchar_t kWindowClass[] = L"TfrmMainDnSetup";

// CreateWindowExW takes a child window's number in its menu parameter, hence the cast.
HMENU AsMenu(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

struct Created {
  const wchar_t* type;
  DWORD style;
  DWORD extendedStyle;
};

// Translates a design entry into a window class and styles. Hidden and disabled apply to every
// kind, the other look flags only to the kinds that test them.
Created TypeOf(const ControlDesign& design) {
  const DWORD visible = (design.look & kLookHidden) != 0 ? 0 : WS_VISIBLE;
  const DWORD child = WS_CHILD | visible | ((design.look & kLookDisabled) != 0 ? WS_DISABLED : 0);
  switch (design.kind) {
    case ControlKind::Label:
      return {L"STATIC", child | SS_NOPREFIX | ((design.look & kLookCentred) != 0 ? SS_CENTER : 0),
              0};
    case ControlKind::Edit:
      return {L"EDIT",
              child | WS_TABSTOP | ES_AUTOHSCROLL |
                  ((design.look & kLookReadOnly) != 0 ? ES_READONLY : 0) |
                  ((design.look & kLookPassword) != 0 ? ES_PASSWORD : 0),
              WS_EX_CLIENTEDGE};
    case ControlKind::CheckBox:
      return {L"BUTTON", child | WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFTTEXT, 0};
    case ControlKind::Button:
      return {L"BUTTON", child | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::SpeedButton:
      // Without WS_TABSTOP the Tab key passes these buttons by. BS_OWNERDRAW makes Windows ask for
      // their look with WM_DRAWITEM, which ends in OnDrawItem.
      return {L"BUTTON", child | BS_OWNERDRAW, 0};
    case ControlKind::GroupBox:
      return {kGroupBoxClass, child | WS_TABSTOP, WS_EX_CONTROLPARENT};
    case ControlKind::StaticText:
      return {L"STATIC", child | SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN | SS_NOPREFIX, 0};
    case ControlKind::Picture:
      return {L"STATIC", child | SS_OWNERDRAW, 0};
    case ControlKind::Bevel:
    case ControlKind::SpinEdit:
      break;
  }
  // Reached for the bevel; CreateControls makes a SpinEdit itself and does not ask for its type.
  return {L"STATIC", child | SS_ETCHEDFRAME, 0};
}

}  // namespace

std::unique_ptr<TfrmMainDnSetup> TfrmMainDnSetup::Create(HINSTANCE instance, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS |
                                                     ICC_TAB_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  RegisterGroupBoxClass(instance);
  RegisterFaceClass(instance, kWindowClass, &WindowProc);

  auto form = std::make_unique<TfrmMainDnSetup>(OnlyCreate{});
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // The design's size for a start: CreateControls sizes the client area for
  // the window's DPI, measured against a frame the system has drawn.
  const ControlDesign& client = *DesignOf(kBevel1);
  RECT frame{0, 0, client.width, client.height};
  ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
  // The design-time caption; FormCreate adds the version.
  if (::CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"Nastavení programu FTP Varto Down",
                        style, 0, 0, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                        nullptr, instance, form.get()) == nullptr) {
    form->ReportError(
        std::runtime_error("Cannot create the window: " + win::SystemErrorText(::GetLastError())));
    return nullptr;
  }
  form->CreateControls();
  form->panel_.emplace(form->window_,
                       [self = form.get()](ControlId id) { return self->Control(id); });
  // Centred on the desktop.
  ::GetWindowRect(form->window_, &frame);
  ::SetWindowPos(form->window_, nullptr,
                 (::GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The designed values are no change of the user's.
  form->FModified = false;
  form->FormCreate();
  ::ShowWindow(form->window_, show);
  ::UpdateWindow(form->window_);
  return form;
}

TfrmMainDnSetup::~TfrmMainDnSetup() {
  // window_ is null once WM_DESTROY was handled. Otherwise the user data is cleared first, so the
  // messages of the destruction go to DefWindowProcW and not to an object being destroyed; no quit
  // message is posted this way. The window also goes before the fonts and bitmaps its controls
  // use, as members are destroyed after this body.
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

LRESULT CALLBACK TfrmMainDnSetup::WindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form =
        static_cast<TfrmMainDnSetup*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TfrmMainDnSetup*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The window's last message: the form, which lives on, hears no more.
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->window_ = nullptr;
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return form->HandleMessage(message, wParam, lParam);
}

void TfrmMainDnSetup::CreateControls() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  tooltip_ = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                               window_, nullptr, instance, nullptr);
  // Kept under the resource number, by which OnDrawItem looks up a design's picture.
  for (const int picture : {kPictureFolder, kPictureView, kPictureTools, kPictureRun, kPicturePause,
                            kPictureStop, kPictureInstall, kPictureUninstall, kPictureAlert}) {
    pictures_[picture].Reset(static_cast<HBITMAP>(::LoadImageW(
        instance, MAKEINTRESOURCEW(picture), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  }

  for (const ControlDesign& design : WindowLayout()) {
    // A parent must stand before its children in the layout; at() throws for one not created yet.
    const HWND parent = design.parent == kWindow ? window_ : controls_.at(design.parent);
    if (design.kind == ControlKind::SpinEdit) {
      Spin(design.id) = SpinEdit(parent, design.id);
      // The number leads to the edit field, so Control and Text work on a spin edit as on a plain
      // one.
      controls_[design.id] = Spin(design.id).Edit();
      continue;
    }
    const Created type = TypeOf(design);
    // Placed, and given its font, by ApplyDpi below.
    const HWND control =
        ::CreateWindowExW(type.extendedStyle, type.type, win::ToWide(design.text).c_str(),
                          type.style, 0, 0, 0, 0, parent, AsMenu(design.id), instance, nullptr);
    // Common controls 6 would mask with a dot; the design masks with "*".
    if ((design.look & kLookPassword) != 0) ::SendMessageW(control, EM_SETPASSWORDCHAR, L'*', 0);
    controls_[design.id] = control;
    if (design.hint != nullptr) AddTooltip(control, design.hint);
  }
  // Needs all controls in place: until here they have no size.
  ApplyDpi(DpiOf(window_));

  pmTools_.Reset(::CreatePopupMenu());
  // The menu's texts as the program has always shown them.
  ::AppendMenuW(pmTools_.Get(), MF_STRING, kMiConnectTest, L"Test připojení");
  ::AppendMenuW(pmTools_.Get(), MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(pmTools_.Get(), MF_STRING, kMiLogView, L"Zobrazit log soubor");
  // The item's name is the one the form designer made of its caption.
  ::AppendMenuW(pmTools_.Get(), MF_STRING, kZobrazitsouborzprv1, L"Zobrazit soubor zpráv");
}

void TfrmMainDnSetup::AddTooltip(HWND control, const char* hint) {
  const std::wstring text = win::ToWide(hint);
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // TTF_IDISHWND says that uId is a window handle, not a number; TTF_SUBCLASS lets the tooltip
  // watch the control's mouse messages itself, so the message loop need not relay them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT TfrmMainDnSetup::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_DRAWITEM:
      OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(
          OnControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_DPICHANGED: {
      // On a screen of another DPI: where Windows suggests, laid out anew.
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window_, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyDpi(HIWORD(wParam));
      return 0;
    }
    case WM_CONTEXTMENU:
      PopUpTools({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case WM_CLOSE:
      if (FormCloseQuery()) ::DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window_, message, wParam, lParam);
  }
}

void TfrmMainDnSetup::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const int id = static_cast<int>(item.CtlID);
  const ControlDesign* design = DesignOf(id);
  // Picture number 0 means none, and nothing is drawn.
  if (design == nullptr || design->picture == 0) return;
  const HBITMAP picture = pictures_[design->picture].Get();
  if (design->kind == ControlKind::Picture) {
    DrawPicture(item.hDC, picture, 0, 0, DpiOf(item.hwndItem));
    return;
  }
  DrawSpeedButton(item, {picture, win::ToWide(design->text), downButton_ == id,
                         (design->look & kLookPictureRight) != 0});
}

HBRUSH TfrmMainDnSetup::OnControlColour(HDC dc, HWND control) {
  const int id = ::GetDlgCtrlID(control);
  ::SetBkMode(dc, TRANSPARENT);
  if (const ControlDesign* design = DesignOf(id)) {
    if ((design->look & kLookRed) != 0) ::SetTextColor(dc, RGB(255, 0, 0));
    if ((design->look & kLookNavy) != 0) ::SetTextColor(dc, RGB(0, 0, 128));
  }
  // Read-only edits keep the window colour; disabled ones take the face's.
  wchar_t type[16] = {};
  ::GetClassNameW(control, type, 16);
  // The comparison ignores case because Windows reports the class as "Edit".
  if (::lstrcmpiW(type, L"EDIT") == 0 && ::IsWindowEnabled(control)) {
    ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
    return ::GetSysColorBrush(COLOR_WINDOW);
  }
  // System colour brushes belong to Windows; nobody deletes the one returned.
  return ::GetSysColorBrush(COLOR_BTNFACE);
}

void TfrmMainDnSetup::ReportError(const std::exception& error) const {
  ::MessageBoxW(window_, win::ToWide(error.what()).c_str(), L"FTPVartoDnSetup",
                MB_OK | MB_ICONERROR);
}

// Throws std::out_of_range for a number that has no control, such as a menu item or kWindow.
HWND TfrmMainDnSetup::Control(ControlId id) const { return controls_.at(id); }

std::string TfrmMainDnSetup::Text(ControlId id) const {
  const HWND control = Control(id);
  // Room for the null that GetWindowTextW writes; the resize cuts it off again. "abc" takes 4
  // characters and keeps 3.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return win::ToUtf8(text);
}

void TfrmMainDnSetup::SetText(ControlId id, const std::string& text) {
  ::SetWindowTextW(Control(id), win::ToWide(text).c_str());
}

bool TfrmMainDnSetup::Checked(ControlId id) const {
  return ::SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfrmMainDnSetup::SetChecked(ControlId id, bool checked) {
  if (Checked(id) == checked) return;
  ShowChecked(id, checked);
  // BM_SETCHECK sends no WM_COMMAND, so the click is passed on by hand. An exception in the
  // handler is reported by OnCommand and does not reach the caller.
  OnCommand(id, BN_CLICKED);
}

void TfrmMainDnSetup::ShowChecked(ControlId id, bool checked) {
  ::SendMessageW(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

SpinEdit& TfrmMainDnSetup::Spin(ControlId id) {
  // Any number but kSpinInterval yields the log size, so pass only the two spin edits' own
  // numbers.
  return id == kSpinInterval ? spinInterval_ : spinLogSize_;
}

}  // namespace varto::setup
