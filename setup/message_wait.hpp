#pragma once
// Waits that keep the window answering: messages are handled as they come.
#include <windows.h>

namespace varto::setup {

// Handles the thread's messages for `milliseconds`, or until `object` (when
// given) is signalled. False when the program is to end: the quit message is
// put back for the main loop.
bool WaitAnswering(HWND dialog, DWORD milliseconds, HANDLE object = nullptr);

}  // namespace varto::setup
