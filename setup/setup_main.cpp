// FTPVartoDnSetup.exe: the download direction's settings, the service panel
// and the connection test in one Czech window.
#include <windows.h>
// COM for the shell's folder browser.
#include <objbase.h>

#include "setup/main_window.hpp"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int nShowCmd) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const auto form = varto::setup::TfrmMainDnSetup::Create(hInstance, nShowCmd);
  if (form == nullptr) {
    ::CoUninitialize();
    return 1;
  }
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab, Enter and the arrow keys move between the controls.
    if (form->Handle() != nullptr && ::IsDialogMessageW(form->Handle(), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ::CoUninitialize();
  return static_cast<int>(message.wParam);
}
