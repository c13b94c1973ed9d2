#pragma once
// What a transfer cycle works with: the worker's settings, logs and
// connection, and the pause it makes where a file system needs time. A cycle
// logs every line in its own direction.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/config/settings.hpp"
#include "common/transfer/ftp_connection.hpp"
#include "common/transfer/mode_log.hpp"

namespace varto {

// Waits the given time; tests pass one that does not.
using WaitFunction = std::function<void(std::chrono::milliseconds)>;

// A further connection to work beside the cycle's own, not yet opened.
using ConnectionFactory = std::function<std::unique_ptr<FtpConnection>()>;

struct CycleContext {
  const Settings& settings;
  ModeLogs& logs;
  FtpConnection& connection;
  WaitFunction wait;
  ConnectionFactory newConnection;
};

}  // namespace varto
