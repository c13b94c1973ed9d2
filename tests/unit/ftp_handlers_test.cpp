/*
 * Reports TLS errors to a connection and reads back the log file they end up in. The connection
 * writes through ModeLogs, which needs the settings for the folder and the clock for the file name
 * and the line stamps.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/base/path_helpers.hpp"
#include "common/base/text_lines.hpp"
#include "common/base/utf8_path.hpp"
#include "common/config/setting_names.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/transfer/ftp_connection.hpp"
#include "tests/unit/recording_sink.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::ElementsAre;

// A standing clock makes both the log's file name and the time on each line predictable.
class FixedClock final : public Clock {
 public:
  LocalTime Now() override { return {2024, 3, 5, 7, 9, 2}; }
};

TEST(FtpSslError, NamesSideSeverityAndCodeInTheCurrentModesLog) {
  const std::string directory = test::MakeScratchDirectory();
  const Settings settings = {"LogDirUp=" + directory, "LogSizeUp=100000"};
  FixedClock clock;
  test::RecordingSink sink;
  ModeLogs logs(settings, clock, sink);
  const auto connector = MakeTlsConnector();
  const auto judge = MakeCertificateJudge();
  FtpConnection connection(settings, logs, *connector, *judge, sink, clock);
  // The mode is chosen before the first error, since it decides which log receives the lines.
  connection.UseMode(kModeUp);
  // The second argument marks the error as fatal and the third as coming from the other side.
  connection.OnTlsError(70, true, false);
  connection.OnTlsError(70, false, true);
  connection.OnTlsError(40, true, true);
  // The logs are still open here, so the lines must have reached the file without waiting for a
  // close.
  std::ifstream file(Utf8Path(directory + kPathSeparator + "FTPVartoUP_20240305_070902.log"),
                     std::ios::binary);
  EXPECT_THAT(SplitLines(std::string(std::istreambuf_iterator<char>(file), {})),
              ElementsAre("05.03.2024  07:09:02        Local fatal error: 70",
                          "05.03.2024  07:09:02        Remote error: 70",
                          "05.03.2024  07:09:02        Remote fatal error: 40"));
}

}  // namespace
}  // namespace varto
