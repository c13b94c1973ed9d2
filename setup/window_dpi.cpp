#include "setup/window_dpi.hpp"

#include "platform/win/unique_handle.hpp"

namespace varto::setup {
namespace {

using DpiForWindow = UINT(WINAPI*)(HWND);

// Looked up, not imported: the program also starts on Windows that lack it.
DpiForWindow FindDpiForWindow() {
  const HMODULE user = ::GetModuleHandleW(L"user32.dll");
  if (user == nullptr) return nullptr;
  // Through the one function type that converts to any other without a warning.
  return reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void (*)()>(::GetProcAddress(user, "GetDpiForWindow")));
}

}  // namespace

int DpiOf(HWND window) {
  static const DpiForWindow dpiForWindow = FindDpiForWindow();
  if (dpiForWindow != nullptr) {
    if (const UINT dpi = dpiForWindow(window); dpi != 0) return static_cast<int>(dpi);
  }
  const win::WindowDc dc(window);
  const int dpi = dc.Get() != nullptr ? ::GetDeviceCaps(dc.Get(), LOGPIXELSY) : 0;
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace varto::setup
