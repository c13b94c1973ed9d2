#include <windows.h>

#include "common/base/message_pump.hpp"

namespace varto {

void ProcessPendingMessages() {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The thread's own loop must still see it, so put it back and leave it
      // there: peeking again would take it once more.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
    ::Sleep(500);
  }
}

}  // namespace varto
