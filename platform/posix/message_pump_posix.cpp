#include "common/base/message_pump.hpp"

namespace varto {

// A daemon has no window message queue.
void ProcessPendingMessages() {}

}  // namespace varto
