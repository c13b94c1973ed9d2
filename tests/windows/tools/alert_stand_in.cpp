// Zorvane.exe for the tests: the alert program is not ours, so this stands
// in for what the setup program relies on: a top-level window titled
// "FTPVartoAlerter" that ends the program on WM_CLOSE.
#include <windows.h>

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
  WNDCLASSW type{};
  type.lpfnWndProc = &WindowProc;
  type.hInstance = instance;
  type.lpszClassName = L"FTPVartoAlertStandIn";
  ::RegisterClassW(&type);
  // Not shown, as the setup program starts it hidden; found by its title.
  ::CreateWindowExW(0, type.lpszClassName, L"FTPVartoAlerter", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                    nullptr, nullptr, instance, nullptr);
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}
