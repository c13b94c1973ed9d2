/*
 * Pumps the thread's messages in turns with a wait that ends at new input, at the object's signal
 * or at the deadline.
 */
#include "setup/message_wait.hpp"

namespace varto::setup {

bool WaitAnswering(HWND dialog, DWORD milliseconds, HANDLE object) {
  const ULONGLONG end = ::GetTickCount64() + milliseconds;
  const DWORD objects = object != nullptr ? 1 : 0;
  for (;;) {
    MSG message{};
    // The queue is emptied before each wait, because MsgWaitForMultipleObjects wakes only for
    // input that is new since the last look.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(message.wParam));
        return false;
      }
      if (dialog != nullptr && ::IsDialogMessageW(dialog, &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) return true;
    const DWORD woken = ::MsgWaitForMultipleObjects(objects, &object, FALSE,
                                                    static_cast<DWORD>(end - now), QS_ALLINPUT);
    // Without an object the same value means message input, so `objects` is tested first.
    if (objects != 0 && woken == WAIT_OBJECT_0) return true;
  }
}

}  // namespace varto::setup
