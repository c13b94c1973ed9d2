// The warning that the server's certificate ends soon, with a certificate
// that the servers' fixture made to end three days after it started, and a
// clock the test moves.
#include "common/scheduler/certificate_expiry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/base/path_helpers.hpp"
#include "common/base/system_text.hpp"
#include "common/base/utf8_path.hpp"
#include "common/ftp/ftps_client.hpp"
#include "common/scheduler/varto_thread.hpp"
#include "common/tls/certificate_judge.hpp"
#include "tests/integration/known_test_servers.hpp"
#include "tests/integration/scripted_server.hpp"
#include "tests/integration/transfer_fixture.hpp"
#include "tests/unit/log_file_messages.hpp"
#include "tests/unit/recording_sink.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_seconds;
using testing::ElementsAre;
using testing::IsEmpty;

// The local wall clock runs two hours ahead of UTC.
constexpr std::chrono::hours kLocalOffset{2};

// Checks when the expiry warning is given, by moving the wall clock around the end date of the
// certificate that the vsftpd on PORT_SOON shows. SetUp takes that end date from the servers'
// environment and builds the expected text from it, then puts the clock at a fixed hour of the
// current day. Two of the tests fetch the certificate over a real connection and hand it straight
// to the warning object; the last one lets the worker run whole DOWN cycles. Results are read from
// the recording sink, which carries a program and direction prefix, and from the log files, which
// don't.
class MovableClock final : public Clock {
 public:
  // Shifts the moment first and splits it afterwards, so that the date rolls over at local
  // midnight: 23:30 UTC on 1 March becomes 1:30 on 2 March. Rounding down to whole days leaves a
  // time of day from 0:00:00 to 23:59:59.
  LocalTime Now() override {
    const sys_seconds local = utc + kLocalOffset;
    const auto day = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{local - day};
    // Month and day convert explicitly to unsigned but not to int, hence the two casts.
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
  }
  sys_seconds UtcNow() override { return utc; }

  // Both readings of the clock come from this one moment, so setting it moves local time and UTC
  // together.
  sys_seconds utc;
};

// Stands in where an observer must be given but its notices don't matter; the certificate is taken
// from the client afterwards.
class NoticeIgnored final : public TlsObserver {
 public:
  void OnCertificate(const Certificate&, const std::vector<Certificate>&) override {}
  void OnTlsError(int, bool, bool) override {}
};

// "D.M.YYYY" of a local moment.
std::string Date(sys_seconds local) {
  // No zeros are padded in: 3 February 2025 gives "3.2.2025".
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(local)};
  return std::to_string(static_cast<unsigned>(date.day())) + "." +
         std::to_string(static_cast<unsigned>(date.month())) + "." +
         std::to_string(static_cast<int>(date.year()));
}

class CertificateExpiryServersTest : public testing::Test {
 protected:
  void SetUp() override {
    servers_ = test::ReadServersEnv();
    // Seconds since the epoch, read as a 64-bit number.
    end_ = sys_seconds(std::chrono::seconds(std::stoll(servers_.at("SOON_END_EPOCH"))));
    // The text names the local day of the end, so a certificate ending at 23:00 UTC is announced
    // with the date of the following day.
    warning_ = "Warning: server certificate expires on " + Date(end_ + kLocalOffset);
    // Ten o'clock local time today: an hour later is still today.
    clock_.utc = std::chrono::floor<std::chrono::days>(sys_seconds(
                     std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()))) +
                 10h - kLocalOffset;
  }

  // The server's own certificate of the vsftpd whose certificate ends soon.
  Certificate SoonCertificate() {
    NoticeIgnored observer;
    FtpsClient client(*connector_, observer);
    // Opening is enough, no login follows: the server shows its certificate in the TLS handshake.
    // If the client holds none, value() throws and the test fails there.
    client.Open("127.0.0.1", static_cast<std::uint16_t>(std::stoi(servers_.at("PORT_SOON"))));
    return client.ServerCertificate().value();
  }

  // Every message of the mode's log files, in the order of their names.
  std::vector<std::string> Messages(const std::string& mode) const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(logs_))) {
      const std::string name = Utf8Text(entry.path().filename());
      // The underscore ends the mode's name, and the prefix keeps out whatever else lies in this
      // folder, which serves as StateDir and as the log folder of both directions.
      if (name.starts_with("FTPVarto" + mode + "_")) files.push_back(Utf8Text(entry.path()));
    }
    // A directory iterator gives entries in no particular order; without the sort, messages from
    // several files could come out shuffled.
    std::sort(files.begin(), files.end());
    std::vector<std::string> messages;
    for (const std::string& file : files) {
      for (const std::string& message : test::LogFileMessages(file)) messages.push_back(message);
    }
    return messages;
  }

  std::map<std::string, std::string> servers_;
  sys_seconds end_;
  std::string warning_;
  std::string logs_ = test::MakeScratchDirectory();
  // Members are initialised in the order they are declared, so logs_ has to stay above this line,
  // which copies its value.
  Settings settings_{"LogDirUp=" + logs_, "LogSizeUp=1000000", "LogDirDown=" + logs_,
                     "LogSizeDown=1000000", "StateDir=" + logs_};
  MovableClock clock_;
  test::RecordingSink sink_;
  std::unique_ptr<TlsConnector> connector_ = MakeTlsConnector();
};

// The limit of fourteen days is inclusive: exactly 14 * 24h before the end warns, one second
// earlier doesn't. A certificate that has already ended is still warned of.
TEST_F(CertificateExpiryServersTest, WarnsFromFourteenDaysBeforeTheEnd) {
  const Certificate certificate = SoonCertificate();
  struct Case {
    const char* name;
    // Subtracted from the end date, so a negative value means a moment after it: -24h sets the
    // clock to a day past the end.
    std::chrono::seconds beforeEnd;
    bool warns;
  };
  for (const Case& c : {Case{"FifteenDaysBefore", 15 * 24h, false},
                        Case{"JustOverFourteenDaysBefore", 14 * 24h + 1s, false},
                        Case{"FourteenDaysBefore", 14 * 24h, true}, Case{"AnHourBefore", 1h, true},
                        Case{"ADayAfter", -24h, true}}) {
    SCOPED_TRACE(c.name);
    // A sink and a warning object of its own for each case, so that neither an earlier case's
    // messages nor its record of days already warned of can change the result.
    test::RecordingSink sink;
    ModeLogs logs(settings_, clock_, sink);
    CertificateExpiryWarnings warnings(logs, sink, clock_);
    clock_.utc = end_ - c.beforeEnd;
    warnings.Check(kModeDown, certificate);
    if (c.warns) {
      EXPECT_THAT(sink.Warnings(), ElementsAre("FTPVarto DOWN: " + warning_));
    } else {
      EXPECT_THAT(sink.Warnings(), IsEmpty());
    }
  }
}

// The clock goes from 10:00 to 11:00 and then to 11:00 on the next day. DOWN warns at the first
// and third moment, UP at the first, and the checks at 11:00 on the first day stay silent in both
// directions.
TEST_F(CertificateExpiryServersTest, WarnsOncePerLocalDayAndDirection) {
  const Certificate certificate = SoonCertificate();
  ModeLogs logs(settings_, clock_, sink_);
  CertificateExpiryWarnings warnings(logs, sink_, clock_);
  warnings.Check(kModeDown, certificate);
  warnings.Check(kModeUp, certificate);
  clock_.utc += 1h;
  warnings.Check(kModeDown, certificate);
  warnings.Check(kModeUp, certificate);
  clock_.utc += 24h;
  warnings.Check(kModeDown, certificate);
  // An exact list: the checks write nothing but the warning into the mode's log.
  EXPECT_THAT(Messages(kModeDown), ElementsAre(warning_, warning_));
  EXPECT_THAT(Messages(kModeUp), ElementsAre(warning_));
  EXPECT_THAT(sink_.Warnings(),
              ElementsAre("FTPVarto DOWN: " + warning_, "FTPVarto UP: " + warning_,
                          "FTPVarto DOWN: " + warning_));
}

// The worker's DOWN cycle, three passes: the warning comes right after the
// connection is opened, on the first pass of each day.
TEST_F(CertificateExpiryServersTest, TheCycleWarnsInItsModeLog) {
  const std::string ftpRoot = test::HostPath(servers_.at("FTP_ROOT"));
  // Starts from an empty server folder, so that no file another test left there is downloaded in
  // these cycles.
  std::filesystem::remove_all(Utf8Path(ftpRoot));
  std::filesystem::create_directories(Utf8Path(ftpRoot));
  const std::string target = test::MakeScratchDirectory();
  test::RememberTestServers(logs_);
  Settings settings = settings_;
  // Added to a copy; the log and state folders stay those of the fixture, where Messages looks.
  settings.insert(settings.end(),
                  {"IntervalDown=0", "TargetDir=" + target, "MessageDir=" + target,
                   "LogFileNotFoundDown=0", "DownHost=127.0.0.1",
                   "DownPort=" + servers_.at("PORT_SOON"), "DownUser=" + servers_.at("FTP_USER"),
                   "DownPswd=" + servers_.at("FTP_PASSWORD"), "DoUp=0", "DoDown=1"});
  const std::unique_ptr<CertificateJudge> judge = MakeCertificateJudge();
  test::InlineExecutor executor;
  const std::string servicePath = test::TestProgramPath();
  // The empty function takes the place of a real wait, so a pass doesn't sleep when it calls it.
  TVartoThread worker({settings, servicePath, sink_, executor, *connector_, *judge, clock_, 0ms,
                       [](std::chrono::milliseconds) {}});
  // Steps, not times of day: the passes run at 10:00, at 11:00 and at 11:00 on the next day, so
  // the first and the third warn.
  for (const auto step : {0h, 1h, 24h}) {
    clock_.utc += step;
    EXPECT_TRUE(worker.ExecuteOnce());
  }
  const std::vector<std::string> messages = Messages(kModeDown);
  // Counted instead of compared as a list, because a whole cycle logs its connection and listing
  // lines as well.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), warning_), 2);
  const auto first = std::find(messages.begin(), messages.end(), warning_);
  // Guards the step back below: with an empty log or the warning on its first line there is no
  // element before it.
  ASSERT_NE(first, messages.begin());
  EXPECT_EQ(*(first - 1), "        Connection opened");
  EXPECT_THAT(sink_.Warnings(),
              ElementsAre("FTPVarto DOWN: " + warning_, "FTPVarto DOWN: " + warning_));
  EXPECT_THAT(sink_.Reports(), IsEmpty());
}

}  // namespace
}  // namespace varto
