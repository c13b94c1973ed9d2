// The start's warnings about secrets that other accounts may read, with real
// files, modes and owners (the tests run as root).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/config/secret_warnings.hpp"
#include "common/config/setting_names.hpp"
#include "tests/unit/recording_sink.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

constexpr gid_t kRootGroup = 0;
constexpr gid_t kNoGroup = 65534;  // "nogroup", as another group stands for

// One file to be created for a case, with the exact mode and ownership that the check will meet.
struct SecretFile {
  std::string name;
  mode_t mode;
  uid_t owner;
  gid_t group = kRootGroup;  // root's group: no members but the service's account
};

constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;
constexpr gid_t kDaemonGroup = 1;  // the primary group of the user "daemon", who is not in its list

struct SecretFolder {
  mode_t mode = 0700;  // as mkdtemp makes it
  uid_t owner = kRoot;
  gid_t group = kRootGroup;
};

struct WarningCase {
  const char* title;
  std::vector<SecretFile> files;      // the cipher key, the UP and the DOWN key file
  bool sameKeyFile;                   // KeyFileDown names the UP key file
  std::vector<std::string> warnings;  // "@" stands for the folder
  SecretFolder folder = {};           // the files' folder
  gid_t serviceGroup = kRootGroup;    // the service's effective group
};

// The service's effective group for the life of the object (the tests run as root).
class EffectiveGroup {
 public:
  explicit EffectiveGroup(gid_t group) : saved_(::getegid()) { EXPECT_EQ(::setegid(group), 0); }
  ~EffectiveGroup() { EXPECT_EQ(::setegid(saved_), 0); }
  EffectiveGroup(const EffectiveGroup&) = delete;
  EffectiveGroup& operator=(const EffectiveGroup&) = delete;

 private:
  gid_t saved_;
};

class SecretWarningsTest : public testing::TestWithParam<WarningCase> {};

TEST_P(SecretWarningsTest, WarnsOnceForEachSecretOthersMayRead) {
  const WarningCase& test = GetParam();
  const std::string folder = test::MakeScratchDirectory();
  for (const SecretFile& file : test.files) {
    const std::string path = folder + "/" + file.name;
    std::ofstream(path) << "secret\n";
    ASSERT_EQ(::chmod(path.c_str(), file.mode), 0);
    ASSERT_EQ(::chown(path.c_str(), file.owner, file.group), 0);
  }
  const std::string savedKey = std::getenv("VARTOCRPT_KEY");
  test::SetEnvironmentValue("VARTOCRPT_KEY", folder + "/VartoCrpt.key");
  const Settings settings{std::string(setting::kKeyFileUp) + "=" + folder + "/up.key",
                          std::string(setting::kKeyFileDown) + "=" + folder +
                              (test.sameKeyFile ? "/up.key" : "/down.key")};
  ASSERT_EQ(::chmod(folder.c_str(), test.folder.mode), 0);
  ASSERT_EQ(::chown(folder.c_str(), test.folder.owner, test.folder.group), 0);
  test::RecordingSink sink;
  {
    const EffectiveGroup group(test.serviceGroup);
    WarnOfReadableSecrets(settings, sink);
  }
  test::SetEnvironmentValue("VARTOCRPT_KEY", savedKey);

  std::vector<std::string> expected;
  for (std::string warning : test.warnings) {
    for (auto at = warning.find('@'); at != std::string::npos; at = warning.find('@', at)) {
      warning.replace(at, 1, folder);
    }
    expected.push_back(warning);
  }
  EXPECT_EQ(sink.Warnings(), expected);
  EXPECT_TRUE(sink.Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Secrets, SecretWarningsTest,
    testing::Values(
        WarningCase{
            "OwnerOnly",
            {{"VartoCrpt.key", 0600, kRoot}, {"up.key", 0600, kRoot}, {"down.key", 0400, kRoot}},
            false,
            {}},
        WarningCase{
            "WorldReadableKeyFile",
            {{"VartoCrpt.key", 0600, kRoot},
             {"up.key", 0644, kRoot, kNoGroup},
             {"down.key", 0600, kRoot}},
            false,
            {"Key file @/up.key can be read or changed by others: its group (65534), every user"}},
        WarningCase{"SameKeyFileBothWaysWarnsOnce",
                    {{"VartoCrpt.key", 0600, kRoot}, {"up.key", 0604, kRoot}},
                    true,
                    {"Key file @/up.key can be read or changed by others: every user"}},
        WarningCase{"GroupReadableCipherKey",
                    {{"VartoCrpt.key", 0640, kRoot, kNoGroup},
                     {"up.key", 0600, kRoot},
                     {"down.key", 0600, kRoot}},
                    false,
                    {"Cipher key file @/VartoCrpt.key can be read or changed by others: its group "
                     "(65534)"}},
        // The package gives the key files to the daemon's own group.
        WarningCase{
            "ReadableByTheServicesOwnGroupAlone",
            {{"VartoCrpt.key", 0640, kRoot}, {"up.key", 0640, kRoot}, {"down.key", 0440, kRoot}},
            false,
            {}},
        WarningCase{
            "AnotherOwner",
            {{"VartoCrpt.key", 0600, kRoot}, {"up.key", 0600, kRoot}, {"down.key", 0600, kNobody}},
            false,
            {"Key file @/down.key can be read or changed by others: its owner (user 65534)"}},
        // The user "daemon" is a member of its group only as its primary group.
        WarningCase{"ServicesGroupIsAnotherUsersPrimaryGroup",
                    {{"VartoCrpt.key", 0600, kRoot},
                     {"up.key", 0640, kRoot, kDaemonGroup},
                     {"down.key", 0600, kRoot}},
                    false,
                    {"Key file @/up.key can be read or changed by others: its group (1)"},
                    {},
                    kDaemonGroup},
        WarningCase{"WritableByOthers",
                    {{"VartoCrpt.key", 0620, kRoot, kNoGroup},
                     {"up.key", 0602, kRoot},
                     {"down.key", 0660, kRoot}},
                    false,
                    {"Cipher key file @/VartoCrpt.key can be read or changed by others: its group "
                     "(65534, to write)",
                     "Key file @/up.key can be read or changed by others: every user, to write"}},
        WarningCase{"FolderOfAnotherOwner",
                    {{"VartoCrpt.key", 0600, kRoot}, {"up.key", 0600, kRoot}},
                    true,
                    {"Cipher key file @/VartoCrpt.key can be read or changed by others: the "
                     "folder @: its owner (user 65534)",
                     "Key file @/up.key can be read or changed by others: the folder @: its "
                     "owner (user 65534)"},
                    {0700, kNobody}},
        WarningCase{"FolderOthersMayWrite",
                    {{"VartoCrpt.key", 0600, kRoot}, {"up.key", 0600, kRoot}},
                    true,
                    {"Cipher key file @/VartoCrpt.key can be read or changed by others: the "
                     "folder @: its group (65534, to write), the folder @: every user, to write",
                     "Key file @/up.key can be read or changed by others: the folder @: its "
                     "group (65534, to write), the folder @: every user, to write"},
                    {0773, kRoot, kNoGroup}},
        // As /tmp: only an entry's owner may replace it, and the entries are root's.
        WarningCase{"StickyFolderOthersMayWrite",
                    {{"VartoCrpt.key", 0600, kRoot}, {"up.key", 0600, kRoot}},
                    true,
                    {},
                    {01777, kRoot}},
        // The service's own group may write its folder (the package's /var/lib/ftpvarto).
        WarningCase{"FolderOfTheServicesGroup",
                    {{"VartoCrpt.key", 0600, kRoot}, {"up.key", 0600, kRoot}},
                    true,
                    {},
                    {0770, kRoot}}),
    [](const auto& param) { return std::string(param.param.title); });

}  // namespace
}  // namespace varto
