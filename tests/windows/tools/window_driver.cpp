// The tests' hand on windows of other programs. Each command waits up to
// SECONDS for a visible top-level window captioned TITLE and exits 1 when
// none comes, or when the window does not take what the command gives it or
// answer what it asks within those SECONDS (the reason on its output). A
// command that gives input (press, key, click, settext, focus) waits first
// until the window is enabled and its thread answers. A control is named
// (NAME): the settings window's by its name in
// setup/control_ids.hpp (kEdKey), a system dialog's by the SDK's (IDOK,
// IDCANCEL, cmb1, cmb13) or FolderTree (the folder browser's tree):
//   press TITLE BUTTON SECONDS   prints the text of each of its controls on a
//                                line of its own, then clicks its button
//                                BUTTON (caption without "&") as click does;
//                                exit 1 when it has none
//   list TITLE SECONDS           one line a control, in creation order:
//                                class|name (or number, for a control
//                                without a name)|left,top,width,height (to its
//                                parent)|style in hex|enabled 0/1|text, with
//                                CR and LF shown as \r and \n
//   key TITLE esc|enter|up|down|tab SECONDS
//                                the key, pressed where the window's focus is
//   close TITLE SECONDS          the title bar's close
//   click TITLE NAME SECONDS     clicks the button and returns once the
//                                window's thread has taken the click, without
//                                waiting for what the click does
//   command TITLE NAME SECONDS   posts the window the command of its button
//                                or menu item, as a click would (a common
//                                dialog does not take BM_CLICK from outside)
//   dblclick TITLE NAME SECONDS  posts the window the double-click notice of
//                                its owner-drawn button
//   settext TITLE NAME TEXT SECONDS
//                                puts the text into the control, as code
//                                of the program would
//   absent TITLE SECONDS         exit 1 when such a window shows up
//   focus TITLE NAME SECONDS     gives the control the focus, as a click
//                                into it would
//   screen TITLE NAME SECONDS    the control's left,top,width,height on the
//                                screen (kWindow: the window's client area,
//                                WindowFrame: the window with its frame)
//   rightclick TITLE SECONDS     a right click at the client area's 10,10
//   checked TITLE NAME SECONDS   1 when the check box is checked, else 0
//   passwordchar TITLE NAME SECONDS
//                                the character the edit masks with, or
//                                "none"
//   count TITLE                  how many top-level windows, shown or
//                                hidden, have that caption, at once
//   menu SECONDS                 waits for a popped-up menu and prints its
//                                left,top on the screen, then one line an
//                                item ("-" for a separator)
#include <windows.h>
// The common dialogs' control numbers need windows.h first.
#include <dlgs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/wide_text.hpp"
#include "setup/control_ids.hpp"

namespace {

constexpr int kWindowFrame = -1;

using Clock = std::chrono::steady_clock;

// What a command could not do; it is printed and the command exits 1.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct NamedControl {
  const wchar_t* name;
  int id;
};

constexpr NamedControl kNamedControls[] = {
#include "control_names.inc"
    {L"IDOK", IDOK},
    {L"IDCANCEL", IDCANCEL},
    {L"cmb1", cmb1},    // a file dialog's file types
    {L"cmb13", cmb13},  // a file dialog's file name
    // The SDK has no name for the folder browser's tree.
    {L"FolderTree", 14145},
    // Not a control: the window with its frame, for screen.
    {L"WindowFrame", kWindowFrame},
};

constexpr bool NumbersDiffer() {
  for (const NamedControl& one : kNamedControls) {
    int same = 0;
    for (const NamedControl& other : kNamedControls) same += other.id == one.id ? 1 : 0;
    if (same != 1) return false;
  }
  return true;
}
static_assert(NumbersDiffer(), "two named controls share a number");

std::optional<int> NumberOf(const std::wstring& name) {
  for (const NamedControl& control : kNamedControls) {
    if (name == control.name) return control.id;
  }
  return std::nullopt;
}

// A control's name, or its number when it has none. A child window made
// without a number has 0, which names no control but the window itself.
std::string NameOf(int id) {
  for (const NamedControl& control : kNamedControls) {
    if (control.id == id && id != varto::setup::kWindow) {
      return varto::win::ToUtf8(control.name);
    }
  }
  return std::to_string(id);
}

// Places in the screen's pixels: to a program unaware of DPI, Windows gives
// them in those of a 96 DPI screen. Looked up (the headers for Windows 7 do
// not declare it) through the one function type that converts to any other.
void BecomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (set != nullptr) set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
}

std::wstring ClassNameOf(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

// Sends a message that may come twice (a question, a text put in) and
// returns the answer, or nothing once the window is gone. Wine drops a
// message sent with a time limit that the window's thread has not taken by
// then, and a thread that a loaded machine leaves waiting gets there: the
// message goes again, a second each time, until END.
std::optional<LRESULT> AskWhileThere(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     Clock::time_point end) {
  for (;;) {
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 1000, &answer) != 0) {
      return static_cast<LRESULT>(answer);
    }
    const DWORD error = ::GetLastError();
    if (!::IsWindow(window)) return std::nullopt;
    if (error != ERROR_TIMEOUT) {
      throw Refused("message " + std::to_string(message) + " not sent: error " +
                    std::to_string(error));
    }
    if (Clock::now() >= end) {
      throw Refused("no answer to message " + std::to_string(message) + " from a " +
                    varto::win::ToUtf8(ClassNameOf(window)));
    }
  }
}

LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Clock::time_point end) {
  const std::optional<LRESULT> answer = AskWhileThere(window, message, wParam, lParam, end);
  if (!answer) throw Refused("the window is gone");
  return *answer;
}

// Asked of the control itself: GetWindowText does not reach into another
// program's edits.
std::wstring WindowText(HWND window, Clock::time_point end) {
  const auto length = static_cast<std::size_t>(Ask(window, WM_GETTEXTLENGTH, 0, 0, end));
  std::wstring text(length + 1, L'\0');
  const auto copied = static_cast<std::size_t>(
      Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), end));
  text.resize(std::min(copied, length));
  return text;
}

// Ready for input: enabled (no modal box of its own above it) and its thread
// back at its messages, so that a dialog has done its setup and a handler
// has returned or waits answering.
void AwaitInput(HWND window, Clock::time_point end) {
  while (!::IsWindowEnabled(window)) {
    if (Clock::now() >= end) throw Refused("the window stays disabled");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  Ask(window, WM_NULL, 0, 0, end);
}

// Queued behind what the thread was sent before and never dropped, unlike a
// message sent with a time limit. The message asked after it is answered
// once the click was taken: when the handler has returned, or while it
// waits answering (a modal box, a wait of the panel's); a button gone by
// then went with the dialog the click ended. What the handler does is not
// waited for.
void Click(HWND button, Clock::time_point end) {
  if (!::SendNotifyMessageW(button, BM_CLICK, 0, 0)) {
    throw Refused("the click cannot be queued: error " + std::to_string(::GetLastError()));
  }
  AskWhileThere(button, WM_NULL, 0, 0, end);
}

std::vector<HWND> Controls(HWND window) {
  std::vector<HWND> controls;
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  return controls;
}

// A caption without its mnemonic marks.
std::wstring WithoutMarks(const std::wstring& text) {
  std::wstring caption;
  for (const wchar_t c : text) {
    if (c != L'&') caption += c;
  }
  return caption;
}

std::string Shown(const std::wstring& text) {
  std::string shown;
  for (const char c : varto::win::ToUtf8(text)) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

// A visible one among all with that caption: FindWindow alone stops at the
// first, which may be a hidden one or a box on its way out.
HWND VisibleWindow(const std::wstring& title) {
  HWND window = nullptr;
  while ((window = ::FindWindowExW(nullptr, window, nullptr, title.c_str())) != nullptr) {
    if (::IsWindowVisible(window)) return window;
  }
  return nullptr;
}

HWND WaitForWindow(const std::wstring& title, Clock::time_point end) {
  for (;;) {
    const HWND window = VisibleWindow(title);
    if (window != nullptr) return window;
    if (Clock::now() > end) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The outermost control with that number (the common file dialog's name
// field is an edit in a combo box in another, all three 1148; the dialog
// reads the outermost).
HWND ControlById(HWND window, int id) {
  for (const HWND control : Controls(window)) {
    if (::GetDlgCtrlID(control) == id) return control;
  }
  return nullptr;
}

int Press(HWND window, const std::wstring& button, Clock::time_point end) {
  AwaitInput(window, end);
  HWND target = nullptr;
  for (const HWND control : Controls(window)) {
    const std::wstring text = WindowText(control, end);
    if (!text.empty()) std::printf("%s\n", varto::win::ToUtf8(text).c_str());
    if (WithoutMarks(text) == button) target = control;
  }
  std::fflush(stdout);
  if (target == nullptr) {
    std::puts("no such button");
    return 1;
  }
  Click(target, end);
  return 0;
}

int List(HWND window, Clock::time_point end) {
  for (const HWND control : Controls(window)) {
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    std::printf("%s|%s|%ld,%ld,%ld,%ld|%08lx|%d|%s\n",
                varto::win::ToUtf8(ClassNameOf(control)).c_str(),
                NameOf(::GetDlgCtrlID(control)).c_str(), place.left, place.top,
                place.right - place.left, place.bottom - place.top,
                static_cast<unsigned long>(::GetWindowLongPtrW(control, GWL_STYLE)),
                ::IsWindowEnabled(control) ? 1 : 0, Shown(WindowText(control, end)).c_str());
  }
  return 0;
}

int Key(HWND window, const std::wstring& key, Clock::time_point end) {
  // The focus is read once the window has set it.
  AwaitInput(window, end);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
  const HWND target = info.hwndFocus != nullptr ? info.hwndFocus : window;
  const WPARAM code = key == L"esc"    ? VK_ESCAPE
                      : key == L"down" ? VK_DOWN
                      : key == L"up"   ? VK_UP
                      : key == L"tab"  ? VK_TAB
                                       : VK_RETURN;
  ::PostMessageW(target, WM_KEYDOWN, code, 1);
  ::PostMessageW(target, WM_KEYUP, code, static_cast<LPARAM>(0xC0000001));
  return 0;
}

std::string ScreenPlace(HWND window, int id) {
  RECT place{};
  if (id == varto::setup::kWindow) {
    ::GetClientRect(window, &place);
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&place), 2);
  } else if (id == kWindowFrame) {
    ::GetWindowRect(window, &place);
  } else {
    ::GetWindowRect(ControlById(window, id), &place);
  }
  char line[64];
  std::snprintf(line, sizeof line, "%ld,%ld,%ld,%ld", place.left, place.top,
                place.right - place.left, place.bottom - place.top);
  return line;
}

// A control gets the focus from another program only through the input
// state of its thread.
void Focus(HWND control) {
  const DWORD own = ::GetCurrentThreadId();
  const DWORD theirs = ::GetWindowThreadProcessId(control, nullptr);
  ::AttachThreadInput(own, theirs, TRUE);
  ::SetFocus(control);
  ::AttachThreadInput(own, theirs, FALSE);
}

int Count(const std::wstring& title) {
  struct Search {
    std::wstring title;
    int found = 0;
  } search{title};
  ::EnumWindows(
      [](HWND window, LPARAM found) {
        auto& wanted = *reinterpret_cast<Search*>(found);
        // A top-level window's caption as the system keeps it, as FindWindow
        // compares it: asked of no thread, which may be busy.
        wchar_t caption[512] = {};
        ::GetWindowTextW(window, caption, 512);
        if (caption == wanted.title) ++wanted.found;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  std::printf("%d\n", search.found);
  return 0;
}

int Menu(Clock::time_point end) {
  HWND menu = nullptr;
  while ((menu = ::FindWindowW(L"#32768", nullptr)) == nullptr || !::IsWindowVisible(menu)) {
    if (Clock::now() > end) {
      std::puts("no menu");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  RECT place{};
  ::GetWindowRect(menu, &place);
  std::printf("%ld,%ld\n", place.left, place.top);
  const auto items = reinterpret_cast<HMENU>(Ask(menu, MN_GETHMENU, 0, 0, end));
  const int count = ::GetMenuItemCount(items);
  for (int item = 0; item < count; ++item) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 256;
    ::GetMenuItemInfoW(items, static_cast<UINT>(item), TRUE, &info);
    std::printf("%s\n", (info.fType & MFT_SEPARATOR) != 0 ? "-" : Shown(text).c_str());
  }
  return count > 0 ? 0 : 1;
}

// Does the command on the window; Refused when the window does not take it.
int Drive(const std::wstring& command, HWND window, wchar_t** argv, int id, Clock::time_point end) {
  if (command == L"press") return Press(window, argv[3], end);
  if (command == L"list") return List(window, end);
  if (command == L"key") return Key(window, argv[3], end);
  if (command == L"screen") {
    std::printf("%s\n", ScreenPlace(window, id).c_str());
    return 0;
  }
  // Posted messages wait in the queue until the thread takes them.
  if (command == L"rightclick") {
    ::PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    ::PostMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    return 0;
  }
  if (command == L"command" || command == L"dblclick") {
    const WORD notice = command == L"command" ? BN_CLICKED : BN_DOUBLECLICKED;
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, notice),
                   reinterpret_cast<LPARAM>(ControlById(window, id)));
    return 0;
  }
  if (command == L"close") {
    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  const HWND control = ControlById(window, id);
  if (control == nullptr) {
    std::puts("no such control");
    return 1;
  }
  if (command == L"passwordchar") {
    const auto mask = static_cast<wchar_t>(Ask(control, EM_GETPASSWORDCHAR, 0, 0, end));
    const std::wstring shown(1, mask);
    std::printf("%s\n", mask == 0 ? "none" : varto::win::ToUtf8(shown).c_str());
  } else if (command == L"checked") {
    std::printf("%d\n", Ask(control, BM_GETCHECK, 0, 0, end) == BST_CHECKED ? 1 : 0);
  } else if (command == L"focus") {
    AwaitInput(window, end);
    Focus(control);
  } else if (command == L"click") {
    AwaitInput(window, end);
    Click(control, end);
  } else {
    AwaitInput(window, end);
    Ask(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]), end);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  BecomeDpiAware();
  const std::wstring command = argc > 1 ? argv[1] : L"";
  const auto end = Clock::now() + std::chrono::seconds(_wtoi(argv[argc - 1]));
  if (command == L"absent" && argc == 4) return WaitForWindow(argv[2], end) == nullptr ? 0 : 1;
  if (command == L"count" && argc == 3) return Count(argv[2]);
  const bool known =
      (command == L"menu" && argc == 3) ||
      ((command == L"press" || command == L"key" || command == L"click" || command == L"command" ||
        command == L"dblclick" || command == L"focus" || command == L"screen" ||
        command == L"checked" || command == L"passwordchar") &&
       argc == 5) ||
      ((command == L"list" || command == L"close" || command == L"rightclick") && argc == 4) ||
      (command == L"settext" && argc == 6);
  if (!known) {
    std::fputs(
        "usage: ftpvarto_window_driver press TITLE BUTTON SECONDS | list TITLE SECONDS |\n"
        "       key TITLE esc|enter|up|down|tab SECONDS | close TITLE SECONDS | absent TITLE "
        "SECONDS |\n"
        "       click TITLE NAME SECONDS | command TITLE NAME SECONDS |\n"
        "       dblclick TITLE NAME SECONDS | settext TITLE NAME TEXT SECONDS |\n"
        "       focus TITLE NAME SECONDS | screen TITLE NAME SECONDS | rightclick TITLE SECONDS |\n"
        "       menu SECONDS | count TITLE | checked TITLE NAME SECONDS |\n"
        "       passwordchar TITLE NAME SECONDS\n",
        stderr);
    return 2;
  }
  // A name that is no control's is a mistake of the script's.
  int id = 0;
  if (command != L"press" && command != L"key" && argc >= 5) {
    const std::optional<int> number = NumberOf(argv[3]);
    if (!number) {
      std::fprintf(stderr, "no control is named %s\n", varto::win::ToUtf8(argv[3]).c_str());
      return 2;
    }
    id = *number;
  }
  try {
    if (command == L"menu") return Menu(end);
    const HWND window = WaitForWindow(argv[2], end);
    if (window == nullptr) {
      std::puts("no such window");
      return 1;
    }
    return Drive(command, window, argv, id, end);
  } catch (const Refused& refused) {
    std::printf("%s\n", refused.what());
    return 1;
  }
}
