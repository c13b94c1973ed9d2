#pragma once
// Defined by platform/*/message_pump_*.cpp.

namespace varto {

// Handles the calling thread's queued window messages, 500 ms each, and
// returns once the queue is empty (at once when it is). A quit request met on
// the way is put back for the thread's message loop. No-op on Linux.
void ProcessPendingMessages();

}  // namespace varto
