// An old log file that another program holds open without letting it be
// deleted stays, with a warning, and the rest of the count goes on.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/base/utf8_path.hpp"
#include "common/config/setting_names.hpp"
#include "common/transfer/mode_log.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/unit/recording_sink.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

// A fixed time, 5 March 2024 07:09:02, later than the stamps in both old file names, so the
// outcome does not depend on the day of the run.
class FixedClock final : public Clock {
 public:
  LocalTime Now() override { return {2024, 3, 5, 7, 9, 2}; }
};

TEST(ModeLogOnWindows, AnOldFileHeldOpenStaysWithAWarning) {
  const std::string directory = test::MakeScratchDirectory();
  // The two old logs differ in the date in their names; the held one is the newer.
  const std::string held = directory + "\\FTPVartoUP_20200101_000000.log";
  const std::string older = directory + "\\FTPVartoUP_20190101_000000.log";
  std::ofstream(Utf8Path(held)) << "held";
  std::ofstream(Utf8Path(older)) << "old";
  // Sharing for reading but not for deletion is what makes Windows refuse to remove the file while
  // this handle is open.
  const win::UniqueFileHandle reader(::CreateFileW(win::ToWide(held).c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader) << ::GetLastError();
  const Settings settings = {"LogDirUp=" + directory, "LogSizeUp=1", "LogFilesKeepUp=1"};
  FixedClock clock;
  test::RecordingSink sink;
  ModeLogs logs(settings, clock, sink);
  // One line is enough to set off the clearing of old files. The file that is kept is neither of
  // these two: removal is tried on both.
  logs.WriteLog("line", kModeUp);
  EXPECT_TRUE(std::filesystem::exists(Utf8Path(held)));
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(older)));
  // Exactly one warning, for the held file. Only its start is compared, because the system's own
  // reason follows the colon.
  EXPECT_THAT(sink.Warnings(), ElementsAre(StartsWith("FTPVarto UP: old log file " + held +
                                                      " cannot be removed: ")));
}

}  // namespace
}  // namespace varto
