/*
 * Gives transfer tests a fresh set of local folders, an emptied server tree and a settings list,
 * then runs a real TVartoThread over them. SetUp prepares folders and settings, a test adjusts
 * them with Set and WriteFile, and RunOnce builds a worker from whatever the settings hold at that
 * moment. What a run did is then read back from the log files, the folders, sink_ and waits_.
 * Clock, sink and executor belong to the fixture and are shared by all workers of one test, so
 * warnings and waits add up over several runs.
 */
#pragma once
// The transfer cycles as the worker runs them, against the real vsftpd with
// the real cipher: a worker whose cycles run at once on the test's thread,
// a stopped clock (so each direction has one log file until the test moves
// it) and waits that only count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/base/path_helpers.hpp"
#include "common/base/system_text.hpp"
#include "common/base/text_lines.hpp"
#include "common/base/utf8_path.hpp"
#include "common/cipher/cipher.hpp"
#include "common/cipher/whole_text.hpp"
#include "common/scheduler/varto_thread.hpp"
#include "common/tls/certificate_judge.hpp"
#include "tests/integration/known_test_servers.hpp"
#include "tests/integration/scripted_server.hpp"
#include "tests/unit/log_file_messages.hpp"
#include "tests/unit/recording_sink.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto::test {

class InlineExecutor final : public MainThreadExecutor {
 public:
  // The task has finished when Execute returns, so a test needs no synchronisation to see its
  // effects.
  void Execute(const std::function<void()>& task) override { task(); }
};

class StoppedClock final : public Clock {
 public:
  LocalTime Now() override { return now; }
  // Public so that a test can move the time between runs. The start value is what gives log names
  // their ending _20250203_040506.
  LocalTime now{2025, 2, 3, 4, 5, 6};
};

class TransferTest : public testing::Test {
 protected:
  void SetUp() override {
    servers_ = ReadServersEnv();
    ftpRoot_ = HostPath(servers_.at("FTP_ROOT"));
    // The server tree is outside the scratch directory and outlives a test, so what an earlier
    // test left there must go first.
    std::filesystem::remove_all(Utf8Path(ftpRoot_));
    std::filesystem::create_directories(Utf8Path(ftpRoot_));
    // The archive folder is not created here; a run starts without it.
    for (const std::string* directory : {&logs_, &targetDir_, &messageDir_, &uploadRoot_}) {
      std::filesystem::create_directories(Utf8Path(*directory));
    }
    RememberTestServers(stateDir_);
    const std::string port = servers_.at(FTPVARTO_TEST_SERVER);
    // Both directions use the same server, account and log folder; their logs stay apart because
    // the mode is part of the file name.
    settings_ = {"Root=" + uploadRoot_,
                 "StateDir=" + stateDir_,
                 "Archiv=" + archive_,
                 "LogDirUp=" + logs_,
                 "LogDirDown=" + logs_,
                 "IntervalDown=0",
                 "IntervalUp=0",
                 "TargetDir=" + targetDir_,
                 "MessageDir=" + messageDir_,
                 "LogSizeUp=100000000",
                 "LogSizeDown=100000000",
                 "LogFileNotFoundDown=0",
                 "LogFileNotFoundUp=0",
                 "UpHost=127.0.0.1",
                 "UpPort=" + port,
                 "UpUser=" + servers_.at("FTP_USER"),
                 "UpPswd=" + servers_.at("FTP_PASSWORD"),
                 "DownHost=127.0.0.1",
                 "DownPort=" + port,
                 "DownUser=" + servers_.at("FTP_USER"),
                 "DownPswd=" + servers_.at("FTP_PASSWORD")};
  }

  // Sets a setting, in front of any earlier line of the name.
  void Set(const std::string& name, const std::string& value) {
    // The earlier line stays in the list, so this relies on the first line of a name being the one
    // that counts.
    settings_.insert(settings_.begin(), name + "=" + value);
  }

  // The start lines and one pass of the directions given, as the service
  // runs them. False when an error reached the worker.
  bool RunOnce(bool up, bool down) {
    settings_.push_back(up ? "DoUp=1" : "DoUp=0");
    settings_.push_back(down ? "DoDown=1" : "DoDown=0");
    // Each call builds a new worker, so what carries over from one run to the next lies in the
    // files and the fixture's members, not in the worker.
    TVartoThread worker({settings_, servicePath_, sink_, executor_, *connector_, *judge_, clock_,
                         std::chrono::milliseconds(0),
                         [this](std::chrono::milliseconds time) { waits_.push_back(time); }});
    const bool clean = worker.ExecuteOnce();
    // Takes off exactly the two lines pushed above, 23 back to 21 with the settings of SetUp, so
    // the next call can choose other directions.
    settings_.resize(settings_.size() - 2);
    return clean;
  }

  // The messages of the mode's log, without date and time, as UTF-8 text
  // compared through ToLogText.
  std::vector<std::string> Log(const std::string& mode) const {
    // The name is fixed to the clock's start value: mode UP reads FTPVartoUP_20250203_040506.log,
    // even after a test has moved the clock.
    return LogFileMessages(logs_ + kPathSeparator + "FTPVarto" + mode + "_20250203_040506.log");
  }

  // The log lines after the start lines, each through ToLogText.
  std::vector<std::string> CycleLog(const std::string& mode) const {
    auto messages = Log(mode);
    // The minimum keeps the range inside a short log: five messages leave three, a single one
    // leaves none.
    messages.erase(messages.begin(),
                   messages.begin() + std::min<std::ptrdiff_t>(2, std::ssize(messages)));
    return messages;
  }

  static std::string L(const std::string& utf8) { return ToLogText(utf8); }

  static std::string Enciphered(const std::string& text) {
    return EncryptStringPas(WholeText(text));
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(Utf8Path(path).parent_path());
    // Binary mode keeps line ends as given on Windows too. The temporary stream closes at the end
    // of the statement, so the file is complete on return.
    std::ofstream(Utf8Path(path), std::ios::binary) << bytes;
  }

  // A file that cannot be opened reads as empty text; use Exists to tell it from an empty file.
  static std::string ReadFile(const std::string& path) {
    std::ifstream file(Utf8Path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  static bool Exists(const std::string& path) { return std::filesystem::exists(Utf8Path(path)); }

  static std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code a missing directory gives an empty list instead of an exception. The
    // order of entries is unspecified, so compare the names without regard to order.
    for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(directory), error)) {
      names.push_back(Utf8Text(entry.path().filename()));
    }
    return names;
  }

  std::string OnServer(const std::string& name) const { return ftpRoot_ + "/" + name; }
  std::string Local(const std::string& directory, const std::string& name) const {
    return directory + kPathSeparator + name;
  }

  std::map<std::string, std::string> servers_;
  std::string ftpRoot_;
  // Members are initialised in the order of declaration, so this must stay above the paths built
  // from it.
  std::string scratch_ = MakeScratchDirectory();
  std::string logs_ = scratch_ + kPathSeparator + "logs";
  std::string targetDir_ = scratch_ + kPathSeparator + "target";
  std::string messageDir_ = scratch_ + kPathSeparator + "messages";
  std::string uploadRoot_ = scratch_ + kPathSeparator + "root";
  std::string archive_ = scratch_ + kPathSeparator + "archive" + kPathSeparator + "2025";
  std::string stateDir_ = scratch_ + kPathSeparator + "state";
  std::string servicePath_ = TestProgramPath();
  Settings settings_;
  StoppedClock clock_;
  RecordingSink sink_;
  InlineExecutor executor_;
  std::vector<std::chrono::milliseconds> waits_;
  std::unique_ptr<TlsConnector> connector_ = MakeTlsConnector();
  std::unique_ptr<CertificateJudge> judge_ = MakeCertificateJudge();
};

}  // namespace varto::test
