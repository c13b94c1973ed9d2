/*
 * Opens a DOWN connection with settings built afresh for each Connect call and turns the outcome
 * into a text a test can compare. The log folder, the state folder, the connector and the judge
 * belong to the fixture, so later calls in one test meet what earlier ones left there. The log and
 * the known-servers file are read back from disk, and the latter can be written beforehand to set
 * the scene.
 */
#pragma once
// One direction's connection as the service makes it, against the test
// servers, with a state folder of its own: what the trust rules let through.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "common/config/setting_names.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/transfer/ftp_connection.hpp"
#include "tests/integration/scripted_server.hpp"
#include "tests/unit/log_file_messages.hpp"
#include "tests/unit/recording_sink.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto::test {

class TrustFixture : public testing::Test {
 protected:
  class FixedClock final : public Clock {
   public:
    // Fixes the log's file name: this time becomes 20240305_070902, which Log() spells out.
    LocalTime Now() override { return {2024, 3, 5, 7, 9, 2}; }
  };

  std::string Port(const std::string& portName) const { return servers_.at(portName); }

  // ConnectFTP for DOWN to the port, the settings' lines added; the error's
  // text, empty when it connected.
  std::string Connect(const std::string& port, const std::vector<std::string>& lines = {}) {
    Settings settings = {"LogDirDown=" + logs_,
                         "LogSizeDown=1000000",
                         "StateDir=" + stateDir_,
                         "DownHost=127.0.0.1",
                         "DownPort=" + port,
                         "DownUser=" + servers_.at("FTP_USER"),
                         "DownPswd=" + servers_.at("FTP_PASSWORD")};
    settings.insert(settings.end(), lines.begin(), lines.end());
    ModeLogs logs(settings, clock_, sink_);
    // The connection refers to logs, so it is declared after it and destroyed before it.
    FtpConnection connection(settings, logs, *connector_, *judge_, sink_, clock_);
    connection.UseMode(kModeDown);
    std::string error;
    try {
      if (!connection.ConnectFTP(kModeDown, "")) error = "not connected";
    } catch (const std::exception& failure) {
      // A thrown refusal and a plain false both end as text, and DisconnectFTP follows either way.
      error = failure.what();
    }
    connection.DisconnectFTP();
    return error;
  }

  std::vector<std::string> Log() const {
    return LogFileMessages(logs_ + kPathSeparator + "FTPVartoDOWN_20240305_070902.log");
  }

  std::string KnownServersPath() const { return stateDir_ + kPathSeparator + "known-servers"; }
  std::string KnownServers() const {
    // A missing file reads as an empty string, just like an empty one.
    std::ifstream file(Utf8Path(KnownServersPath()), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }
  void WriteKnownServers(const std::string& text) {
    // The stream would not create the missing folder and would write nothing.
    std::filesystem::create_directories(Utf8Path(stateDir_));
    std::ofstream(Utf8Path(KnownServersPath()), std::ios::binary) << text;
  }

  std::string FirstUse(const std::string& port, const std::string& sha) const {
    return "Server certificate of 127.0.0.1:" + port + " trusted on first use: " + sha;
  }

  std::map<std::string, std::string> servers_ = ReadServersEnv();
  // Declared before logs_ and stateDir_, whose initialisers use it.
  std::string scratch_ = MakeScratchDirectory();
  std::string logs_ = scratch_;
  // Made by the first certificate remembered.
  std::string stateDir_ = scratch_ + kPathSeparator + "state";
  FixedClock clock_;
  RecordingSink sink_;
  std::unique_ptr<TlsConnector> connector_ = MakeTlsConnector();
  std::unique_ptr<CertificateJudge> judge_ = MakeCertificateJudge();
};

}  // namespace varto::test
