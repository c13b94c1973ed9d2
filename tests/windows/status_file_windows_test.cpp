// The status files on Windows: made for SYSTEM, Administrators and the
// account the service runs as; a file left under the temporary name is
// replaced, not appended to.
#include <windows.h>
// The security headers need windows.h first.
#include <sddl.h>

#include <gtest/gtest.h>

#include "common/files/cycle_status.hpp"
#include "platform/win/admin_only_security.hpp"
#include "platform/win/process_account.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/unit/local_files_fixture.hpp"
#include "tests/windows/access_lists.hpp"

namespace varto {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

CycleStatus Sample() {
  const std::chrono::sys_seconds moment{seconds{1798921200}};
  const CycleResult cycle{{1, 10, 0},         "DOWN",
                          {moment, hours(1)}, {moment + seconds{3}, hours(1)},
                          CycleOutcome::Ok,   {}};
  return NextCycleStatus(std::nullopt, cycle, "1.4", 5);
}

class StatusFileWindowsTest : public test::LocalFilesTest {
 protected:
  const std::string stateDir_ = PathOf("state");
  const std::string status_ = stateDir_ + "\\status-down.json";
};

// The list the status file is made with. Wine keeps no list given to a
// file (it shows one made from the Unix mode), so the list is read from the
// descriptor built, and the file itself is only seen to be written and read.
TEST_F(StatusFileWindowsTest, ListNamesSystemAdministratorsAndTheServicesAccount) {
  win::ProcessAccount account;
  ASSERT_TRUE(account.Known());
  wchar_t* sid = nullptr;
  ASSERT_TRUE(::ConvertSidToStringSidW(account.User(), &sid));
  const win::UniqueLocalMemory sidOwner(sid);
  win::AdminOnlySecurity rights(win::AdminOnlySecurity::Object::File, account.User());
  EXPECT_EQ(test::SddlOf(rights.Attributes()->lpSecurityDescriptor),
            L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + std::wstring(sid) + L")");
  WriteCycleStatus(stateDir_, Sample());
  EXPECT_EQ(ReadCycleStatus(stateDir_, "DOWN"), Sample());
}

TEST_F(StatusFileWindowsTest, APartialFileLeftBehindIsReplaced) {
  std::filesystem::create_directories(Utf8Path(stateDir_));
  test::WriteBytes(status_ + ".new", std::string(100000, 'x'));
  WriteCycleStatus(stateDir_, Sample());
  EXPECT_EQ(test::ReadBytes(status_), CycleStatusJson(Sample()) + "\n");
  EXPECT_FALSE(test::Exists(status_ + ".new"));
}

}  // namespace
}  // namespace varto
