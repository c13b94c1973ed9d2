#pragma once
// Up to N connections of one cycle at work at once. Lane 0 runs on the
// calling thread (the cycle's own connection), every other lane on a thread
// of its own with a connection of its own.
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "common/transfer/cycle_context.hpp"

namespace varto {

// Runs `lane` with each number below `count`, all at once, and returns when
// every lane has ended. An error that leaves a lane goes to `failed` at once
// (so that the others stop taking work) and the first one is thrown again at
// the end. While it waits for the others, the calling thread keeps handling
// its window messages.
void RunLanes(int count, const std::function<void(int lane)>& lane,
              const std::function<void()>& failed);

// A lane's connection: the cycle's own for lane 0, a new one for the others.
class LaneConnection {
 public:
  LaneConnection(const CycleContext& context, int lane, const char* mode);

  enum class Opened { Yes, NotConfirmed, Failed };
  // ConnectFTP, its lines one block; `notConfirmed` adds its lines to the
  // block when ConnectFTP says false. An error's lines say why; it is kept
  // for Error() and the other lanes go on.
  Opened Open(const std::string& directory, const std::function<void()>& notConfirmed = {});
  // DisconnectFTP, its lines one block; nothing for a lane that never opened.
  void Close();

  FtpConnection& operator*() const { return *connection_; }
  FtpConnection* operator->() const { return connection_; }
  std::exception_ptr Error() const { return error_; }

 private:
  const CycleContext& context_;
  const char* mode_;
  std::unique_ptr<FtpConnection> own_;
  FtpConnection* connection_;
  std::exception_ptr error_;
  bool opened_ = false;
};

}  // namespace varto
