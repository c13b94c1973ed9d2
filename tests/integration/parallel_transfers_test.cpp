// Several connections at once against the real vsftpd: each file goes over
// exactly one of them, its log lines stay together, and each connection's
// commands are those of one connection alone.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/base/path_helpers.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/temp_directory.hpp"
#include "tests/integration/dying_connector.hpp"
#include "tests/integration/transfer_fixture.hpp"

namespace varto {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// The commands of each logged-in session of a vsftpd since `from` bytes of
// its log, by the session's process; the password is not among them.
std::map<std::string, std::vector<std::string>> SessionCommands(const std::string& log,
                                                                std::streamoff from) {
  // Binary mode keeps the file's bytes as they are, so `from`, a byte count taken by SizeOf before
  // the run, lands on the right place.
  std::ifstream file(Utf8Path(log), std::ios::binary);
  file.seekg(from);
  std::map<std::string, std::vector<std::string>> sessions;
  constexpr std::string_view kTag = "] [ftpvartoftp] FTP command: Client \"127.0.0.1\", \"";
  for (std::string line; std::getline(file, line);) {
    const std::size_t pid = line.find("[pid ");
    const std::size_t tag = line.find(kTag);
    // The closing quote is required because the next line cuts off the last character as that
    // quote; lines without pid or tag are not client commands.
    if (pid == std::string::npos || tag == std::string::npos || !line.ends_with("\"")) continue;
    const std::string command = line.substr(tag + kTag.size(), line.size() - tag - kTag.size() - 1);
    // Skipped before the map is indexed, so a process whose single tagged line is its PASS gets no
    // entry and does not count as a session.
    if (command.starts_with("PASS")) continue;
    // Sessions interleave in the log, but appending by pid keeps each one's commands in the order
    // they were logged.
    sessions[line.substr(pid + 5, tag - pid - 5)].push_back(command);
  }
  return sessions;
}

std::vector<std::string> Slice(const std::vector<std::string>& lines, std::size_t at,
                               std::size_t count) {
  // A start past the end is pulled back to it and gives an empty slice, not an iterator out of
  // range.
  const auto begin = lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines.size()));
  // The count is cut to what is left: 5 lines from position 3 with count 5 give 2. Callers use
  // this to ask for the whole rest by passing the full size.
  return {begin, begin + static_cast<std::ptrdiff_t>(
                             std::min(count, static_cast<std::size_t>(lines.end() - begin)))};
}

std::streamoff SizeOf(const std::string& path) {
  std::error_code error;
  // The overload with an error code does not throw: a log that cannot be measured counts as 0
  // bytes, so SessionCommands then reads from its start.
  const auto size = std::filesystem::file_size(Utf8Path(path), error);
  return error ? 0 : static_cast<std::streamoff>(size);
}

// Where each block's first line stands in `log`, the block's other lines
// follow it at once.
void ExpectWholeBlocks(const std::vector<std::string>& log,
                       const std::vector<std::vector<std::string>>& blocks) {
  for (const auto& block : blocks) {
    SCOPED_TRACE(block.front());
    // The first match is taken, so a block has to open with a line found once in the log. That is
    // why the blocks begin with a line that names their file.
    const auto first = std::ranges::find(log, block.front());
    // A failed ASSERT leaves this helper, not the test: the remaining blocks go unchecked while
    // the caller carries on.
    ASSERT_NE(first, log.end());
    ASSERT_LE(block.size(), static_cast<std::size_t>(log.end() - first));
    EXPECT_EQ(Slice(log, static_cast<std::size_t>(first - log.begin()), block.size()), block);
  }
}

// Holds the expected log lines of one file in either direction, so the tests compare whole blocks
// in order rather than single lines.
class ParallelFixture : public test::TransferTest {
 protected:
  // The server the fixture's settings name, and where it logs.
  std::string ServerLog(const std::string& name) const {
    return test::HostPath(servers_.at("VSFTPD_LOGS")) + "/" + name + ".log";
  }
  std::string TestServerLog() const {
    // Made a std::string so that == compares characters; any value but PORT_REUSE selects the
    // noreuse log.
    return ServerLog(std::string(FTPVARTO_TEST_SERVER) == "PORT_REUSE" ? "reuse" : "noreuse");
  }
  // Changes the ports of both directions but not TestServerLog, which still follows
  // FTPVARTO_TEST_SERVER. A test that switches servers must not read its sessions from there.
  void UseServer(const std::string& portName) {
    Set("DownPort", servers_.at(portName));
    Set("UpPort", servers_.at(portName));
  }

  static std::vector<std::string> ConnectBlock() {
    return {"        Opening connection", "        Connection opened", "        Login",
            "        Logged in", "        Command PROP P sent"};
  }
  // The order is part of the check: the deletion on the server is logged after the file is
  // decrypted and in its target folder.
  std::vector<std::string> DownBlock(const std::string& name) const {
    const std::string target = Local(targetDir_, name);
    return {"        Receiving file " + name,   "        File " + name + " received",
            L("Decryptování souboru"),          L("Soubor decryptován"),
            "File downloaded: " + target,       "        Deleting file " + name,
            "        File " + name + " deleted"};
  }
  // The upload lines carry the bare name, which may occur in several folders; the first line has
  // the full source path and so tells a/order0.xml from b/order0.xml.
  std::vector<std::string> UpBlock(const std::string& sub, const std::string& name) const {
    const std::string source = uploadRoot_ + kPathSeparator + sub + kPathSeparator + name;
    return {L("Kryptování souboru " + source),
            L("Souboru zakryptován"),
            "        Uploading file " + name,
            "        File " + name + " uploaded",
            "File uploaded: " + source,
            L("Přesun souboru " + source + " do archivu"),
            L("Souboru přesunut"),
            L("Mazání tmp souboru " + source),
            L("Soubor vymazán")};
  }
  // The name is part of the content, so a file saved with another's bytes fails ExpectPlaced even
  // when all names are there.
  static std::string Text(const std::string& name) { return "<order>" + name + "</order>"; }

  // Files are put straight into the server's folder, not over FTP, so they leave no commands in
  // the log the sessions are read from.
  std::vector<std::string> PutOrders(int count) const {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back("order" + std::to_string(i) + ".xml");
      WriteFile(OnServer(names.back()), Enciphered(Text(names.back())));
    }
    return names;
  }

  void ExpectPlaced(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      // The line end is not in Text: the placed file is expected to hold the text followed by CR
      // LF.
      EXPECT_EQ(ReadFile(Local(targetDir_, name)), Text(name) + "\r\n");
      EXPECT_FALSE(Exists(OnServer(name)));
    }
  }
};

class ParallelTransfersServersTest : public ParallelFixture,
                                     public testing::WithParamInterface<int> {
 protected:
  // One parameter sets both directions, so the same suite serves the DOWN and the UP test. The
  // base runs first, and these values are then set on top of it.
  void SetUp() override {
    ParallelFixture::SetUp();
    Set(setting::kTransfersDown, std::to_string(GetParam()));
    Set(setting::kTransfersUp, std::to_string(GetParam()));
  }
};

// Per file, one connection's TYPE I, PASV, SIZE, RETR and DELE of its name;
// each name fetched once over all of them.
TEST_P(ParallelTransfersServersTest, DownShareTheFilesOutOverTheConnections) {
  // Taken before the run, so sessions of earlier tests in the same log are left out.
  const std::streamoff from = SizeOf(TestServerLog());
  const std::vector<std::string> names = PutOrders(24);
  EXPECT_TRUE(RunOnce(false, true));
  ExpectPlaced(names);
  const std::vector<std::string> log = CycleLog(kModeDown);
  std::vector<std::vector<std::string>> blocks;
  for (const std::string& name : names) blocks.push_back(DownBlock(name));
  ExpectWholeBlocks(log, blocks);
  // One opening and one PROP P per connection: a connection too few, or one opened again midway,
  // changes the count.
  EXPECT_EQ(std::ranges::count(log, "        Opening connection"), GetParam());
  EXPECT_EQ(std::ranges::count(log, "        Command PROP P sent"), GetParam());
  EXPECT_THAT(log, Not(Contains(HasSubstr("Chyba"))));

  const auto sessions = SessionCommands(TestServerLog(), from);
  EXPECT_EQ(sessions.size(), static_cast<std::size_t>(GetParam()));
  // A multiset, so a name fetched twice stays visible; a set would hide it.
  std::multiset<std::string> fetched;
  for (const auto& [pid, commands] : sessions) {
    SCOPED_TRACE("session " + pid);
    EXPECT_THAT(Slice(commands, 0, 3), ElementsAre("FEAT", "PBSZ 0", "PROT P"));
    // Skips the three commands after login. A session that also listed the folder has three more:
    // with 6 files it shows 3 + 3 + 30 = 36 commands, without the listing 33.
    std::size_t at = 3;
    if (at < commands.size() && commands[at] == "TYPE A")
      at += 3;  // the listing's TYPE A, PASV, NLST
    for (; at + 5 <= commands.size(); at += 5) {
      // The name comes from the RETR, the fourth of the five, and the whole group is then compared
      // with it, so SIZE and DELE must be for the same file.
      const std::string name = commands[at + 3].substr(std::string_view("RETR ").size());
      EXPECT_THAT(Slice(commands, at, 5),
                  ElementsAre("TYPE I", "PASV", "SIZE " + name, "RETR " + name, "DELE " + name));
      fetched.insert(name);
    }
    // Whatever does not fill a group of five is left here and fails the test, so stray commands at
    // the end are caught too.
    EXPECT_THAT(Slice(commands, at, commands.size()), IsEmpty());
  }
  EXPECT_EQ(fetched, std::multiset<std::string>(names.begin(), names.end()));
}

// Per connection its folder once, then per file TYPE I, PASV, STOR and SIZE;
// a name in two folders goes once into each.
TEST_P(ParallelTransfersServersTest, UpSendOverTheConnectionsEachInItsFolder) {
  const std::streamoff from = SizeOf(TestServerLog());
  // Uneven on purpose of the check: order0.xml is in all three folders, order6.xml in two. Since a
  // session has one CWD below, three folders take at least three sessions even with parameter 2,
  // and so no session count is compared.
  const std::map<std::string, int> folders{{"a", 10}, {"b", 7}, {"c", 1}};
  std::vector<std::vector<std::string>> blocks;
  for (const auto& [sub, count] : folders) {
    std::filesystem::create_directories(Utf8Path(OnServer(sub)));
    for (int i = 0; i < count; ++i) {
      const std::string name = "order" + std::to_string(i) + ".xml";
      // Folder and name make up the content: a/order0.xml holds "aorder0.xml". A file stored in
      // the wrong folder therefore decrypts to the wrong text.
      WriteFile(uploadRoot_ + kPathSeparator + sub + kPathSeparator + name, sub + name);
      blocks.push_back(UpBlock(sub, name));
    }
  }
  EXPECT_TRUE(RunOnce(true, false));
  for (const auto& [sub, count] : folders) {
    EXPECT_THAT(Names(uploadRoot_ + kPathSeparator + sub), IsEmpty());
    EXPECT_EQ(Names(OnServer(sub)).size(), static_cast<std::size_t>(count));
    EXPECT_EQ(Names(archive_ + kPathSeparator + sub).size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const std::string name = "order" + std::to_string(i) + ".xml";
      EXPECT_EQ(DecryptStringPas(WholeText(ReadFile(OnServer(sub + "/" + name)))),
                sub + name + "\r\n");
    }
  }
  // The encrypted copies are temporary files; none may outlive the run.
  EXPECT_THAT(Names(GetTempDirectory()), IsEmpty());
  const std::vector<std::string> log = CycleLog(kModeUp);
  ExpectWholeBlocks(log, blocks);
  EXPECT_THAT(log, Not(Contains(HasSubstr("Chyba"))));

  std::multiset<std::string> stored;
  for (const auto& [pid, commands] : SessionCommands(TestServerLog(), from)) {
    SCOPED_TRACE("session " + pid);
    // Guards the fixed positions 4 and 5 read below.
    ASSERT_GE(commands.size(), 6U);
    EXPECT_THAT(Slice(commands, 0, 4), ElementsAre("FEAT", "PBSZ 0", "PROT P", "PWD"));
    const std::string cwd = commands[4];
    ASSERT_TRUE(cwd.starts_with("CWD ")) << cwd;
    EXPECT_EQ(commands[5], "PWD");  // proves the CWD
    std::size_t at = 6;
    // After the six opening commands come groups of four, so a session that sent 10 files has 6 +
    // 40 = 46 commands.
    for (; at + 4 <= commands.size(); at += 4) {
      const std::string name = commands[at + 2].substr(std::string_view("STOR ").size());
      EXPECT_THAT(Slice(commands, at, 4),
                  ElementsAre("TYPE I", "PASV", "STOR " + name, "SIZE " + name));
      // "CWD a" and "STOR order0.xml" become "a/order0.xml", the form `expected` uses, so the
      // folder must be given as the bare name.
      stored.insert(cwd.substr(4) + "/" + name);
    }
    EXPECT_THAT(Slice(commands, at, commands.size()), IsEmpty());
  }
  std::multiset<std::string> expected;
  for (const auto& [sub, count] : folders) {
    for (int i = 0; i < count; ++i) expected.insert(sub + "/order" + std::to_string(i) + ".xml");
  }
  EXPECT_EQ(stored, expected);
}

// The names deleted, over all sessions.
std::multiset<std::string> Deleted(
    const std::map<std::string, std::vector<std::string>>& sessions) {
  // Keeps duplicates, so a file deleted in two sessions or two runs shows up twice.
  std::multiset<std::string> deleted;
  for (const auto& [pid, commands] : sessions) {
    for (const std::string& command : commands) {
      if (command.starts_with("DELE ")) deleted.insert(command.substr(5));
    }
  }
  return deleted;
}

INSTANTIATE_TEST_SUITE_P(Connections, ParallelTransfersServersTest, testing::Values(2, 4),
                         [](const testing::TestParamInfo<int>& param) {
                           return std::to_string(param.param);
                         });

// A suite of its own so that it can have its own parameter values; the tests of the suite it
// derives from are not run again under it.
class ParallelFaultsServersTest : public ParallelTransfersServersTest {};

// A server that takes two sessions from an address: the connections it
// refuses are one error line each, and the other two move everything.
TEST_P(ParallelFaultsServersTest, ARefusedSessionLeavesTheOthersAtWork) {
  UseServer("PORT_LIMITED");
  // Enough that all four try while the first two are still at work.
  const std::vector<std::string> names = PutOrders(40);
  // The run still counts as successful when some of its connections are refused, as long as the
  // others do the work.
  EXPECT_TRUE(RunOnce(false, true));
  ExpectPlaced(names);
  std::filesystem::create_directories(Utf8Path(OnServer("a")));
  for (int i = 0; i < 20; ++i) {
    WriteFile(uploadRoot_ + kPathSeparator + "a" + kPathSeparator + std::to_string(i) + ".txt",
              "t" + std::to_string(i));
  }
  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_EQ(Names(OnServer("a")).size(), 20U);
  EXPECT_THAT(Names(uploadRoot_ + kPathSeparator + "a"), IsEmpty());
  for (const std::string mode : {kModeDown, kModeUp}) {
    SCOPED_TRACE(mode);
    const std::vector<std::string> log = CycleLog(mode);
    // Four connections are tried and two get as far as PROP P; the two missing are the refused
    // ones counted next.
    EXPECT_EQ(std::ranges::count(log, "        Opening connection"), 4);
    EXPECT_EQ(std::ranges::count(log, "        Command PROP P sent"), 2);
    const auto refused = std::ranges::count_if(log, [](const std::string& line) {
      return line.starts_with(L("Chyba protokolu FTP v metodě ConnectFTP:"));
    });
    EXPECT_EQ(refused, 2);
    // Equal to `refused`, so no other error line stands in the log.
    EXPECT_EQ(std::ranges::count_if(
                  log, [](const std::string& line) { return line.starts_with("Chyba"); }),
              refused);
  }
  EXPECT_THAT(sink_.Reports(), IsEmpty());
}

// A connection dies in the middle of its first file: that
// file stays on the server for the next run, the others go over the other
// connections, and no file goes twice.
TEST_P(ParallelFaultsServersTest, AConnectionThatDiesLeavesItsFileForTheNextRun) {
  // Taken once, before the first of the two runs, so the deletions at the end are counted over
  // both.
  const std::streamoff from = SizeOf(TestServerLog());
  // Enough for every connection to come to one, however late it opens.
  const std::vector<std::string> names = PutOrders(80);
  auto port = static_cast<std::uint16_t>(std::stoi(servers_.at(FTPVARTO_TEST_SERVER)));
  // USER, PASS, FEAT, PBSZ, PROT and the first file's TYPE I; its PASV fails.
  connector_ = std::make_unique<test::DyingConnector>(MakeTlsConnector(), port, 2, 6);
  EXPECT_TRUE(RunOnce(false, true));
  std::vector<std::string> left;
  for (const std::string& name : names) {
    if (Exists(OnServer(name))) left.push_back(name);
  }
  // Has to be an ASSERT: left.front() on an empty vector is undefined.
  ASSERT_EQ(left.size(), 1U);
  EXPECT_FALSE(Exists(Local(targetDir_, left.front())));
  const std::vector<std::string> log = CycleLog(kModeDown);
  EXPECT_THAT(log, Contains(L("Chyba v metodě DownloadDirectory:Connection reset by the test")));
  EXPECT_EQ(
      std::ranges::count_if(log, [](const std::string& line) { return line.starts_with("Chyba"); }),
      1);

  // The second run needs a plain connector, as the one before is made to fail.
  connector_ = MakeTlsConnector();
  EXPECT_TRUE(RunOnce(false, true));
  ExpectPlaced(names);
  // DELE closes a file's transfer, so it marks a finished one: 79 names from the first run and the
  // one left over from the second, none of them twice.
  const std::multiset<std::string> deleted = Deleted(SessionCommands(TestServerLog(), from));
  EXPECT_EQ(deleted, std::multiset<std::string>(names.begin(), names.end()));
}

INSTANTIATE_TEST_SUITE_P(Connections, ParallelFaultsServersTest, testing::Values(4),
                         [](const testing::TestParamInfo<int>& param) {
                           return std::to_string(param.param);
                         });

// Not parameterized, since its tests go through the counts themselves within one fixture.
class ParallelSettingServersTest : public ParallelFixture {};

// A number out of range: one line at the start, and one connection.
TEST_F(ParallelSettingServersTest, AnUnusableCountIsSaidAndOneConnectionWorks) {
  // Just below and just above the range 1 to 8, a word, and a negative number.
  for (const std::string value : {"0", "9", "four", "-1"}) {
    SCOPED_TRACE(value);
    // Emptied for each value, so that log.front() and the count of connections belong to this run
    // alone.
    std::filesystem::remove_all(Utf8Path(logs_));
    std::filesystem::create_directories(Utf8Path(logs_));
    Set(setting::kTransfersDown, value);
    const std::vector<std::string> names = PutOrders(3);
    EXPECT_TRUE(RunOnce(false, true));
    ExpectPlaced(names);
    const std::vector<std::string> log = CycleLog(kModeDown);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(),
              "Invalid TransfersDown " + value + ": a number from 1 to 8; DOWN uses 1");
    EXPECT_EQ(std::ranges::count(log, "        Opening connection"), 1);
  }
  // The sink is not emptied between the values, so four runs add up to four warnings, one for
  // each.
  EXPECT_EQ(sink_.Warnings().size(), 4U);
}

// Fewer files than connections: only what is needed is opened, and the log
// reads as with one connection.
TEST_F(ParallelSettingServersTest, OneFileOverFourConnectionsLogsAsOverOne) {
  std::map<std::string, std::vector<std::string>> logs;
  for (const std::string count : {"1", "4"}) {
    std::filesystem::remove_all(Utf8Path(logs_));
    std::filesystem::create_directories(Utf8Path(logs_));
    Set(setting::kTransfersUp, count);
    Set(setting::kTransfersDown, count);
    const std::vector<std::string> names = PutOrders(1);
    EXPECT_TRUE(RunOnce(false, true));
    ExpectPlaced(names);
    std::filesystem::create_directories(Utf8Path(OnServer("a")));
    WriteFile(uploadRoot_ + kPathSeparator + "a" + kPathSeparator + "one.xml", "one");
    EXPECT_TRUE(RunOnce(true, false));
    EXPECT_TRUE(Exists(OnServer("a/one.xml")));
    // Removed so that the pass with 4 connections starts from the same server folder as the pass
    // with 1; the logs can be equal only from equal starts.
    std::filesystem::remove_all(Utf8Path(OnServer("a")));
    logs[count + " UP"] = CycleLog(kModeUp);
    logs[count + " DOWN"] = CycleLog(kModeDown);
  }
  // Compared line by line and in order, so even an extra line about an idle connection would fail.
  EXPECT_EQ(logs["4 UP"], logs["1 UP"]);
  EXPECT_EQ(logs["4 DOWN"], logs["1 DOWN"]);
  EXPECT_EQ(std::ranges::count(logs["4 UP"], "        Opening connection"), 1);
}

}  // namespace
}  // namespace varto
