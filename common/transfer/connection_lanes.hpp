#pragma once
// Up to N connections of one cycle at work at once. Lane 0 runs on the
// calling thread (the cycle's own connection), every other lane on a thread
// of its own with a connection of its own.
#include <functional>

namespace varto {

// Runs `lane` with each number below `count`, all at once, and returns when
// every lane has ended. An error that leaves a lane goes to `failed` at once
// (so that the others stop taking work) and the first one is thrown again at
// the end. While it waits for the others, the calling thread keeps handling
// its window messages.
void RunLanes(int count, const std::function<void(int lane)>& lane,
              const std::function<void()>& failed);

}  // namespace varto
