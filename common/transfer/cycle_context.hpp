#pragma once
// What a transfer cycle works with: the worker's settings, logs, mode and
// connection, and the pause it makes where a file system needs time.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/config/settings.hpp"
#include "common/transfer/ftp_connection.hpp"
#include "common/transfer/mode_log.hpp"

namespace varto {

// Waits the given time; tests pass one that does not.
using WaitFunction = std::function<void(std::chrono::milliseconds)>;

struct CycleContext {
  const Settings& settings;
  ModeLogs& logs;
  const std::string& currentMode;  // the mode of the lines marked "current"
  FtpConnection& connection;
  std::vector<std::string>& textLines;  // the listing the connection fills
  WaitFunction wait;

  void LogCurrent(const std::string& message) const { logs.WriteLog(message, currentMode); }
};

}  // namespace varto
