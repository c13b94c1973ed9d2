// The upload subfolder and its archive subfolder, held while the UP cycle
// works in them, against the real vsftpd: nobody can rename either or put
// something else in its place meanwhile. Wine makes no junctions, so the
// refused rename is what is shown here.
#include <windows.h>

#include <filesystem>

#include "common/config/setting_names.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/integration/hooked_connector.hpp"
#include "tests/integration/transfer_fixture.hpp"

namespace varto {
namespace {

using testing::AnyOf;
using testing::ElementsAre;
using testing::Eq;

class HeldFolderServersTest : public test::TransferTest {};

// The system's error of a rename, ERROR_SUCCESS when it went through.
DWORD RenameError(const std::string& from, const std::string& to) {
  if (::MoveFileExW(win::ToWide(from).c_str(), win::ToWide(to).c_str(), 0)) return ERROR_SUCCESS;
  return ::GetLastError();
}

TEST_F(HeldFolderServersTest, NeitherFolderCanBeRenamedWhileItsFilesAreTreated) {
  std::filesystem::create_directories(Utf8Path(OnServer("orders")));
  const std::string folder = uploadRoot_ + "\\Orders";
  const std::string archived = archive_ + "\\Orders";
  WriteFile(folder + "\\a.xml", "<a/>");
  std::filesystem::create_directories(Utf8Path(archived));
  DWORD folderRename = ERROR_SUCCESS;
  DWORD archiveRename = ERROR_SUCCESS;
  connector_ = std::make_unique<test::HookedConnector>(MakeTlsConnector(), [&] {
    folderRename = RenameError(folder, folder + ".moved");
    archiveRename = RenameError(archived, archived + ".moved");
  });

  EXPECT_TRUE(RunOnce(true, false));
  const auto refused = AnyOf(Eq(DWORD{ERROR_SHARING_VIOLATION}), Eq(DWORD{ERROR_ACCESS_DENIED}));
  EXPECT_THAT(folderRename, refused);
  EXPECT_THAT(archiveRename, refused);
  EXPECT_THAT(Names(OnServer("orders")), ElementsAre("a.xml"));
  EXPECT_EQ(ReadFile(archived + "\\a.xml"), "<a/>");
  // Let go once the cycle is done.
  EXPECT_EQ(RenameError(folder, folder + ".moved"), DWORD{ERROR_SUCCESS});
  EXPECT_EQ(RenameError(archived, archived + ".moved"), DWORD{ERROR_SUCCESS});
}

}  // namespace
}  // namespace varto
