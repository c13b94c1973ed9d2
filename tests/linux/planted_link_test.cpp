// Links that another account plants below the configured folders, against
// the real vsftpd: the service runs as root and must follow none of them.
#include <sys/stat.h>
#include <unistd.h>

#include "common/base/path_helpers.hpp"
#include "common/base/text_lines.hpp"
#include "common/cipher/cipher.hpp"
#include "common/cipher/whole_text.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/temp_directory.hpp"
#include "tests/linux/neighbour_fixture.hpp"

namespace varto {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

class PlantedLinkServersTest : public test::NeighbourTest {
 protected:
  std::string Source(const std::string& sub, const std::string& name) const {
    return uploadRoot_ + "/" + sub + "/" + name;
  }
};

TEST_F(PlantedLinkServersTest, UploadSendsNoLinkedFileNorLinkedFolder) {
  std::filesystem::create_directories(Utf8Path(OnServer("orders")));
  std::filesystem::create_directories(Utf8Path(OnServer("evil")));
  WriteFile(Source("Orders", "a.xml"), "a");
  const std::string shadow = RootOnlyFile("shadow", "root:secret\n");
  ASSERT_EQ(symlink(shadow.c_str(), Source("Orders", "x.txt").c_str()), 0);
  const std::string twice = RootOnlyFile("twice", "hard\n");
  ASSERT_EQ(link(twice.c_str(), Source("Orders", "h.xml").c_str()), 0);
  // A folder of root's files, linked in as a subfolder of the upload root.
  const std::string rootFolder = elsewhere_ + "/root";
  WriteFile(rootFolder + "/e.xml", "root's");
  ASSERT_EQ(symlink(rootFolder.c_str(), (uploadRoot_ + "/Evil").c_str()), 0);

  EXPECT_TRUE(RunOnce(true, false));

  EXPECT_THAT(Names(OnServer("orders")), ElementsAre("a.xml"));
  EXPECT_THAT(Names(OnServer("evil")), IsEmpty());
  EXPECT_THAT(Names(uploadRoot_ + "/Orders"), UnorderedElementsAre("x.txt", "h.xml"));
  EXPECT_EQ(ReadFile(shadow), "root:secret\n");
  EXPECT_EQ(ReadFile(twice), "hard\n");
  EXPECT_EQ(ReadFile(rootFolder + "/e.xml"), "root's");
  EXPECT_THAT(Names(archive_ + "/Orders"), ElementsAre("a.xml"));
  EXPECT_FALSE(Exists(archive_ + "/Evil"));
  const auto log = CycleLog(kModeUp);
  EXPECT_THAT(log, Contains(L("Chyba v metodě CryptAndUploadFiles:Cannot open file " +
                              Source("Orders", "x.txt") + ": it is a link")));
  EXPECT_THAT(log, Contains(L("Chyba v metodě CryptAndUploadFiles:Cannot open file " +
                              Source("Orders", "h.xml") + ": it has 2 links")));
  EXPECT_THAT(log, Contains(L("Chyba při kontrole v módu UP: Cannot read directory " + uploadRoot_ +
                              "/Evil: it is a link")));
  EXPECT_THAT(sink_.Reports(), IsEmpty());
}

TEST_F(PlantedLinkServersTest, AnArchiveSubfolderThatIsALinkIsRefusedBeforeAnythingIsSent) {
  std::filesystem::create_directories(Utf8Path(OnServer("orders")));
  std::filesystem::create_directories(Utf8Path(archive_));
  WriteFile(Source("Orders", "a.xml"), "a");
  // What a run killed mid-copy would leave, had the folder been ours.
  WriteFile(elsewhere_ + "/~b.xml.ftpvarto-part", "not ours");
  ASSERT_EQ(symlink(elsewhere_.c_str(), (archive_ + "/Orders").c_str()), 0);

  EXPECT_TRUE(RunOnce(true, false));

  EXPECT_THAT(Names(OnServer("orders")), IsEmpty());
  EXPECT_EQ(ReadFile(Source("Orders", "a.xml")), "a");
  EXPECT_THAT(Names(elsewhere_), ElementsAre("~b.xml.ftpvarto-part"));
  EXPECT_THAT(CycleLog(kModeUp),
              Contains(L("Chyba v metodě CryptAndUploadFiles:Cannot use directory " + archive_ +
                         "/Orders: it is a link")));
}

// The newest log of each direction replaced by a link between two runs: the
// later run begins new logs under its own time, writes nothing through the
// links, and the files of both directions still move.
TEST_F(PlantedLinkServersTest, LinksAtTheNewestLogNamesBeginNewLogsAndTheFilesStillMove) {
  std::filesystem::create_directories(Utf8Path(OnServer("orders")));
  ASSERT_TRUE(RunOnce(true, true));
  const std::string upLog = logs_ + "/FTPVartoUP_20250203_040506.log";
  const std::string downLog = logs_ + "/FTPVartoDOWN_20250203_040506.log";
  const std::string victim = RootOnlyFile("victim", "root's own\n");
  const std::string nowhere = elsewhere_ + "/nowhere";
  for (const std::string* log : {&upLog, &downLog}) {
    ASSERT_TRUE(std::filesystem::remove(Utf8Path(*log)));
  }
  ASSERT_EQ(symlink(victim.c_str(), upLog.c_str()), 0);
  ASSERT_EQ(symlink(nowhere.c_str(), downLog.c_str()), 0);
  WriteFile(Source("Orders", "a.xml"), "a");
  WriteFile(OnServer("order.xml"), Enciphered("order"));
  clock_.now.minute = 6;

  EXPECT_TRUE(RunOnce(true, true));

  EXPECT_EQ(DecryptStringPas(WholeText(ReadFile(OnServer("orders/a.xml")))), "a\r\n");
  EXPECT_EQ(ReadFile(archive_ + "/Orders/a.xml"), "a");
  EXPECT_EQ(ReadFile(targetDir_ + "/order.xml"), "order\r\n");
  EXPECT_FALSE(Exists(OnServer("order.xml")));
  EXPECT_EQ(ReadFile(victim), "root's own\n");
  EXPECT_EQ(std::filesystem::read_symlink(Utf8Path(upLog)), Utf8Path(victim));
  EXPECT_EQ(std::filesystem::read_symlink(Utf8Path(downLog)), Utf8Path(nowhere));
  EXPECT_FALSE(Exists(nowhere));
  const std::string newUp = logs_ + "/FTPVartoUP_20250203_040606.log";
  const std::string newDown = logs_ + "/FTPVartoDOWN_20250203_040606.log";
  EXPECT_THAT(test::LogFileMessages(newUp),
              Contains("File uploaded: " + Source("Orders", "a.xml")));
  EXPECT_THAT(test::LogFileMessages(newDown), Contains("        File order.xml received"));
  EXPECT_THAT(sink_.Warnings(),
              UnorderedElementsAre("FTPVarto UP: Cannot open file " + upLog +
                                       ": it is a link; the log goes on in " + newUp,
                                   "FTPVarto DOWN: Cannot open file " + downLog +
                                       ": it is a link; the log goes on in " + newDown));
  EXPECT_THAT(sink_.Reports(), IsEmpty());
}

// A link at the very name a new log would take (the clock stands still):
// nothing is written through it, no other name is left, and the line's
// error reaches the event sink.
TEST_F(PlantedLinkServersTest, ALogFileThatIsALinkIsNotWrittenThrough) {
  const std::string log = logs_ + "/FTPVartoUP_20250203_040506.log";
  struct Case {
    const char* name;
    bool hard;
    std::string reason;
  };
  for (const Case& c :
       {Case{"symbolic", false, "it is a link"}, Case{"hard", true, "it has 2 links"}}) {
    SCOPED_TRACE(c.name);
    const std::string victim = RootOnlyFile("victim", "root's own\n");
    std::filesystem::remove(Utf8Path(log));
    ASSERT_EQ(c.hard ? link(victim.c_str(), log.c_str()) : symlink(victim.c_str(), log.c_str()), 0);
    EXPECT_FALSE(RunOnce(true, false));
    EXPECT_EQ(ReadFile(victim), "root's own\n");
    EXPECT_THAT(sink_.Reports(), Contains(HasSubstr("Cannot open file " + log + ": " + c.reason)));
    EXPECT_THAT(sink_.Warnings(), IsEmpty());
  }
}

// A name that ends in a blank carries no extension of ours: received, never
// placed, and its staged copy goes at once.
TEST_F(PlantedLinkServersTest, ADownloadedEntryThatIsNotPlacedLeavesNoStagedCopy) {
  const std::string name = "order.xml ";
  WriteFile(OnServer(name), Enciphered("order"));
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_TRUE(Exists(OnServer(name)));
  EXPECT_FALSE(Exists(GetTempDirectory() + name));
  EXPECT_THAT(Names(targetDir_), IsEmpty());
  EXPECT_THAT(CycleLog(kModeDown), Contains("        File " + name + " received"));
}

}  // namespace
}  // namespace varto
