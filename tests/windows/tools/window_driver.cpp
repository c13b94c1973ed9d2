// The tests' hand on windows of other programs:
//   ftpvarto_window_driver press TITLE BUTTON SECONDS
//     waits for a top-level window captioned TITLE, prints the text of each
//     of its controls on a line of its own, then clicks its button BUTTON;
//     exit 1 when no such window comes or it has no such button
//   ftpvarto_window_driver absent TITLE SECONDS
//     exit 1 when a window captioned TITLE shows up within SECONDS
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/wide_text.hpp"

namespace {

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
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

// The button's caption without its mnemonic marks.
std::wstring Caption(HWND button) {
  std::wstring caption;
  for (const wchar_t c : WindowText(button)) {
    if (c != L'&') caption += c;
  }
  return caption;
}

HWND WaitForWindow(const std::wstring& title, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const HWND window = ::FindWindowW(nullptr, title.c_str());
    if (window != nullptr && ::IsWindowVisible(window)) return window;
    if (std::chrono::steady_clock::now() > end) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int Press(const std::wstring& title, const std::wstring& button, int seconds) {
  const HWND window = WaitForWindow(title, seconds);
  if (window == nullptr) {
    std::puts("no such window");
    return 1;
  }
  HWND target = nullptr;
  for (const HWND control : Controls(window)) {
    const std::wstring text = WindowText(control);
    if (!text.empty()) std::printf("%s\n", varto::win::ToUtf8(text).c_str());
    if (Caption(control) == button) target = control;
  }
  std::fflush(stdout);
  if (target == nullptr) {
    std::puts("no such button");
    return 1;
  }
  ::SendMessageW(target, BM_CLICK, 0, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"press" && argc == 5) return Press(argv[2], argv[3], _wtoi(argv[4]));
  if (command == L"absent" && argc == 4) {
    return WaitForWindow(argv[2], _wtoi(argv[3])) == nullptr ? 0 : 1;
  }
  std::fputs("usage: ftpvarto_window_driver press TITLE BUTTON SECONDS | absent TITLE SECONDS\n",
             stderr);
  return 2;
}
