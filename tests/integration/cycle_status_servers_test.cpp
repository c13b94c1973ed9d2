// The status a cycle leaves in the state folder, as the service's worker
// writes it: ok, partial and failed cycles each way against the test server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/cycle_status.hpp"
#include "tests/integration/transfer_fixture.hpp"

namespace varto {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

class CycleStatusServersTest : public test::TransferTest {
 protected:
  CycleStatus Status(const std::string& mode) const {
    const auto status = ReadCycleStatus(stateDir_, mode);
    if (!status) throw std::runtime_error("no status for " + mode);
    return *status;
  }
};

TEST_F(CycleStatusServersTest, DownOkPartialAndFailedCycles) {
  const std::string good = Enciphered("<order/>");
  WriteFile(OnServer("good.xml"), good);
  EXPECT_TRUE(RunOnce(false, true));
  CycleStatus status = Status(kModeDown);
  EXPECT_EQ(status.direction, "down");
  EXPECT_EQ(status.outcome, CycleOutcome::Ok);
  EXPECT_EQ(status.filesMoved, 1U);
  EXPECT_EQ(status.bytesMoved, good.size());
  EXPECT_EQ(status.filesFailed, 0U);
  EXPECT_EQ(status.failedInARow, 0U);
  ASSERT_TRUE(status.lastOkEnd);
  EXPECT_EQ(*status.lastOkEnd, status.end);
  EXPECT_EQ(status.lastError, "");

  // One that does not decipher stays on the server: a partial cycle.
  WriteFile(OnServer("plain.xml"), "<not enciphered/>");
  WriteFile(OnServer("second.xml"), good);
  EXPECT_TRUE(RunOnce(false, true));
  status = Status(kModeDown);
  EXPECT_EQ(status.outcome, CycleOutcome::Partial);
  EXPECT_EQ(status.filesMoved, 1U);
  EXPECT_EQ(status.filesFailed, 1U);
  EXPECT_EQ(status.failedInARow, 1U);
  EXPECT_EQ(status.filesMovedTotal, 2U);
  EXPECT_THAT(status.lastError, StartsWith("Chyba v metodě DownloadDirectory:"));

  // No server: failed, and counted on.
  Set(setting::kDownPort, "1");
  EXPECT_TRUE(RunOnce(false, true));
  status = Status(kModeDown);
  EXPECT_EQ(status.outcome, CycleOutcome::Failed);
  EXPECT_EQ(status.filesMoved, 0U);
  EXPECT_EQ(status.failedInARow, 2U);
  EXPECT_THAT(status.lastError, StartsWith("Chyba při kontrole v módu DOWN:"));
  ASSERT_TRUE(status.lastOkEnd);
}

TEST_F(CycleStatusServersTest, UpOkAndFailedCycles) {
  std::filesystem::create_directories(Utf8Path(OnServer("orders")));
  WriteFile(uploadRoot_ + kPathSeparator + "Orders" + kPathSeparator + "a.xml", "<a/>\n");
  EXPECT_TRUE(RunOnce(true, false));
  CycleStatus status = Status(kModeUp);
  EXPECT_EQ(status.direction, "up");
  EXPECT_EQ(status.outcome, CycleOutcome::Ok);
  EXPECT_EQ(status.filesMoved, 1U);
  EXPECT_GT(status.bytesMoved, 0U);

  // A folder the server does not have: nothing could go.
  WriteFile(uploadRoot_ + kPathSeparator + "Missing" + kPathSeparator + "b.xml", "<b/>\n");
  RunOnce(true, false);
  status = Status(kModeUp);
  EXPECT_EQ(status.outcome, CycleOutcome::Failed);
  EXPECT_EQ(status.filesMoved, 0U);
  EXPECT_EQ(status.failedInARow, 1U);
  EXPECT_THAT(status.lastError, HasSubstr("Chyba"));
}

// A status file that cannot be written is the event sink's error; the cycle
// itself is not the worse for it.
TEST_F(CycleStatusServersTest, AStatusThatCannotBeWrittenIsAnErrorOfTheSinkOnly) {
  std::filesystem::create_directories(
      Utf8Path(stateDir_ + kPathSeparator + "status-down.json.new" + kPathSeparator + "blocked"));
  WriteFile(OnServer("good.xml"), Enciphered("<order/>"));
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_FALSE(Exists(OnServer("good.xml")));
  EXPECT_THAT(sink_.Reports(), testing::Contains(HasSubstr("Cannot write status file")));
}

}  // namespace
}  // namespace varto
