// The DOWN cycle against the real vsftpd and, for what no real server sends,
// the scripted server.
#include <thread>

#include "common/base/path_helpers.hpp"
#include "common/base/text_lines.hpp"
#include "common/cipher/whole_text.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/file_steps.hpp"
#include "common/files/temp_directory.hpp"
#include "common/transfer/download_cycle.hpp"
#include "tests/integration/download_scripted_fixture.hpp"
#include "tests/integration/transfer_fixture.hpp"

namespace varto {
namespace {

using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAre;

// Runs DOWN cycles through the worker and checks all they leave behind: the target and message
// folders, the server's folder, the staged copies in the temporary folder and the log. A file is
// listed, received into the temporary folder, deciphered, placed by its extension and only then
// deleted from the server. Most tests put enciphered files into the folder of a real vsftpd; the
// scripted tests play listings, broken transfers and refusals. Throughout, a failing entry must
// not lose the server's copy, harm an old target or stop the entries after it.
class DownloadCycleServersTest : public test::TransferTest {
 protected:
  // A cycle begins by closing whatever connection there may be, so the closing lines come ahead of
  // the opening ones. The texts are compared letter for letter, "PROP" included.
  std::vector<std::string> ConnectionLines() const {
    return {"        Closing connection",
            "        Connection closed",
            "        Opening connection",
            "        Connection opened",
            "        Login",
            "        Logged in",
            "        Command PROP P sent"};
  }
  // The order matters: the target is reported as placed before the deletion on the server begins,
  // so that a failure in between leaves the file in at least one place.
  std::vector<std::string> EntryLines(const std::string& name, const std::string& target) const {
    return {"        Receiving file " + name,   "        File " + name + " received",
            L("Decryptování souboru"),          L("Soubor decryptován"),
            "File downloaded: " + target,       "        Deleting file " + name,
            "        File " + name + " deleted"};
  }
  // The cycle's lines around the given entry lines.
  std::vector<std::string> CycleLines(const std::vector<std::string>& entries) const {
    // Gives the complete log of one cycle. Tests compare it for equality, so an additional or
    // missing line anywhere fails them.
    auto lines = ConnectionLines();
    lines.insert(lines.end(), {"        Retrieving directory contents ...",
                               "        Directory contents retrieved"});
    lines.insert(lines.end(), entries.begin(), entries.end());
    // The cycle's own disconnect, then the scheduler's.
    lines.insert(lines.end(), {"        Closing connection", "        Connection closed",
                               "        Closing connection", "        Connection closed"});
    return lines;
  }
  void PutOnServer(const std::string& name, const std::string& bytes) const {
    WriteFile(OnServer(name), bytes);
  }
};

TEST_F(DownloadCycleServersTest, OneFileIsFetchedDecipheredPlacedAndDeleted) {
  PutOnServer("order.xml", Enciphered("<order>Žluťoučký kůň</order>"));
  EXPECT_TRUE(RunOnce(false, true));
  const std::string target = Local(targetDir_, "order.xml");
  // The plain text had no line end; one is added when the text is written.
  EXPECT_EQ(ReadFile(target), "<order>Žluťoučký kůň</order>\r\n");
  EXPECT_FALSE(Exists(OnServer("order.xml")));
  EXPECT_FALSE(Exists(GetTempDirectory() + "order.xml"));
  // The exact list also shows that no partly written file was left next to the target.
  EXPECT_THAT(Names(targetDir_), ElementsAre("order.xml"));
  EXPECT_EQ(CycleLog(kModeDown), CycleLines(EntryLines("order.xml", target)));
  // Waits are recorded, not slept; without a leftover staged copy there is nothing to wait for.
  EXPECT_THAT(waits_, IsEmpty());
}

// The extension counts in any case: .xml goes to the target folder and .TXT to the message folder.
// Files with another extension or none are received but neither placed nor deleted, and this isn't
// logged as an error.
TEST_F(DownloadCycleServersTest, TheExtensionDecidesWhereAFileGoes) {
  PutOnServer("a.xml", Enciphered("a\r\n"));
  PutOnServer("b.TXT", Enciphered("zpráva"));
  // Copies left by some earlier run would make the cycle wait and spoil the check of waits_ at the
  // end. The temporary folder's path already ends in a separator, so the name is simply appended.
  for (const char* name : {"c.pdf", "d"}) DeleteLocalFile(GetTempDirectory() + name);
  const std::string pdf = Enciphered("c");
  PutOnServer("c.pdf", pdf);
  PutOnServer("d", Enciphered("d"));
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_EQ(ReadFile(Local(targetDir_, "a.xml")), "a\r\n");
  EXPECT_EQ(ReadFile(Local(messageDir_, "b.TXT")), "zpráva\r\n");
  EXPECT_THAT(Names(targetDir_), ElementsAre("a.xml"));
  EXPECT_THAT(Names(messageDir_), ElementsAre("b.TXT"));
  // The others are received at every run and never leave the server; their
  // staged copies go at once.
  EXPECT_THAT(Names(ftpRoot_), UnorderedElementsAre("c.pdf", "d"));
  EXPECT_FALSE(Exists(GetTempDirectory() + "c.pdf"));
  EXPECT_FALSE(Exists(GetTempDirectory() + "d"));
  const auto log = CycleLog(kModeDown);
  EXPECT_THAT(log, Contains("        File c.pdf received"));
  EXPECT_THAT(log, Not(Contains(HasSubstr("c.pdf deleted"))));
  EXPECT_THAT(log, Not(Contains(HasSubstr("Chyba"))));
  // The second run meets the same two files again and must handle them just as the first did.
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_THAT(Names(ftpRoot_), UnorderedElementsAre("c.pdf", "d"));
  // No copy is left over from the run before to wait for.
  EXPECT_THAT(waits_, IsEmpty());
}

// LF, CR and CRLF each end a line and are written as CRLF, and a missing last line end is added:
// "x\ny" becomes "x\r\ny\r\n". An empty last line is kept. A zero byte ends the text, so
// "before\0after" gives "before\r\n".
TEST_F(DownloadCycleServersTest, LineEndsFollowTheWholeTextRule) {
  struct Case {
    const char* name;
    // A std::string, since one case holds a zero byte; that case passes its length, 12, because
    // the literal alone would be cut at the zero.
    std::string plain;
    bool lfCipherText;  // the received file's own line ends are LF, no last one
    std::string target;
  };
  for (const Case& c : {Case{"lf.xml", "x\ny", false, "x\r\ny\r\n"},
                        Case{"cr.xml", "x\ry\r\n\r\n", false, "x\r\ny\r\n\r\n"},
                        Case{"lfcipher.xml", "line 1\r\nline 2\r\n", true, "line 1\r\nline 2\r\n"},
                        Case{"zero.xml", std::string("before\0after", 12), false, "before\r\n"}}) {
    SCOPED_TRACE(c.name);
    std::string cipher = Enciphered(c.plain);
    if (c.lfCipherText) {
      std::string lf;
      // The separator goes in front of each line but the first, so the last line is left without
      // an end.
      for (const std::string& line : SplitLines(cipher)) lf += (lf.empty() ? "" : "\n") + line;
      cipher = lf;
    }
    PutOnServer(c.name, cipher);
    EXPECT_TRUE(RunOnce(false, true));
    EXPECT_EQ(ReadFile(Local(targetDir_, c.name)), c.target);
  }
}

TEST_F(DownloadCycleServersTest, AnEmptyListingIsLoggedOnlyWhenAsked) {
  for (const char* flag : {"1", "0"}) {
    SCOPED_TRACE(flag);
    // The log is compared as a whole, so the lines of the pass before have to go first.
    std::filesystem::remove_all(Utf8Path(logs_));
    std::filesystem::create_directories(Utf8Path(logs_));
    Set(setting::kLogFileNotFoundDown, flag);
    EXPECT_TRUE(RunOnce(false, true));
    std::vector<std::string> entries;
    if (std::string(flag) == "1") entries.push_back(L("Na FTP serveru nenalezen žádný soubor"));
    EXPECT_EQ(CycleLog(kModeDown), CycleLines(entries));
  }
}

// The name of three blanks is passed over without a log line, which the exact comparison at the
// end proves. A blank in front of a real name belongs to it and is kept on the server, in the
// target's name and in the log.
TEST_F(DownloadCycleServersTest, BlankNamesAreSkippedAndLeadingBlanksKept) {
  PutOnServer("   ", "blank");
  PutOnServer(" lead.xml", Enciphered("lead"));
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_EQ(ReadFile(Local(targetDir_, " lead.xml")), "lead\r\n");
  EXPECT_FALSE(Exists(OnServer(" lead.xml")));
  EXPECT_EQ(CycleLog(kModeDown),
            CycleLines(EntryLines(" lead.xml", Local(targetDir_, " lead.xml"))));
}

TEST_F(DownloadCycleServersTest, AFileThatDoesNotDecipherStaysOnTheServer) {
  std::string tampered = Enciphered("tampered");
  // Picks a letter that is sure to differ from the one there, so the cipher text really changes
  // while its length stays the same.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  PutOnServer("plain.xml", "<not enciphered/>");
  PutOnServer("tampered.txt", tampered);
  PutOnServer("good.xml", Enciphered("good"));
  // True although two entries fail: errors of single entries don't make the run fail, and good.xml
  // is still delivered.
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_THAT(Names(ftpRoot_), UnorderedElementsAre("plain.xml", "tampered.txt"));
  EXPECT_THAT(Names(targetDir_), ElementsAre("good.xml"));
  EXPECT_THAT(Names(messageDir_), IsEmpty());
  const auto log = CycleLog(kModeDown);
  // One error for each bad file, whether it isn't a cipher text at all or one that was changed.
  EXPECT_THAT(log, Contains(HasSubstr(L("Chyba v metodě DownloadDirectory:"))).Times(2));
  EXPECT_THAT(log, Not(Contains(HasSubstr("File downloaded: " + Local(targetDir_, "plain")))));
  EXPECT_THAT(log, Not(Contains(HasSubstr("tampered.txt deleted"))));
  EXPECT_FALSE(Exists(GetTempDirectory() + "plain.xml"));
  EXPECT_FALSE(Exists(GetTempDirectory() + "tampered.txt"));
}

// A process killed while it wrote a target leaves its file of ours; the next
// run removes it and only it.
TEST_F(DownloadCycleServersTest, PartialFilesOfAnEarlierProcessAreRemoved) {
  // It takes both the leading "~" and the ending ".ftpvarto-part" to count as ours. The two files
  // that must survive have one mark each: "~notes.xml" the first, "m.ftpvarto-part" the second.
  const std::vector<std::string> ours = {"~a.xml.ftpvarto-part", "~a.xml.3.ftpvarto-part"};
  for (const std::string& name : ours) WriteFile(Local(targetDir_, name), "cut");
  WriteFile(Local(messageDir_, "~m.txt.ftpvarto-part"), "cut");
  WriteFile(Local(targetDir_, "~notes.xml"), "someone else's");
  WriteFile(Local(messageDir_, "m.ftpvarto-part"), "someone else's");
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_THAT(Names(targetDir_), ElementsAre("~notes.xml"));
  EXPECT_THAT(Names(messageDir_), ElementsAre("m.ftpvarto-part"));
}

// Texts of several megabytes are deciphered while they arrive; a text that
// fails anywhere, also near its end, leaves neither a target nor a file of
// ours, and the old target and the server copy stay.
TEST_F(DownloadCycleServersTest, ALargeTextIsPlacedOnlyWhenItIsWholeAndAuthentic) {
  std::string plain;
  for (int line = 0; plain.size() < 3'000'000; ++line) {
    // Rows 0, 3, 6 and so on end in LF and the others in CRLF, so the line ends have to be unified
    // across the whole text and not just at its start.
    plain += "<row n=\"" + std::to_string(line) + "\"/>" + (line % 3 == 0 ? "\n" : "\r\n");
  }
  plain += "no line end at the end";
  const std::string good = Enciphered(plain);
  std::string flipped = good;
  // A base64 character in the last kilobyte, not a line end.
  std::size_t at = good.size() - 700;
  while (flipped[at] == '\r' || flipped[at] == '\n') ++at;
  // The change sits so late that most of the text has been deciphered by the time it can be
  // noticed; the old target must still be untouched then.
  flipped[at] = flipped[at] == 'A' ? 'B' : 'A';
  // Each failing case looks for its own piece of the error text, so that a failure for another
  // reason doesn't pass unnoticed.
  struct Case {
    const char* name;
    std::string onServer;
    std::string error;  // empty: placed
  };
  const Case cases[] = {
      {"good", good, ""},
      {"cut in the middle", good.substr(0, good.size() / 2 + 1), "cipher text"},
      {"flipped near the end", flipped, "failed authentication"},
      {"empty", "", "not a VartoCrpt cipher text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Utf8Path(logs_));
    std::filesystem::create_directories(Utf8Path(logs_));
    // Written afresh for each case: a success has to replace it and a failure has to leave it as
    // it is.
    WriteFile(Local(targetDir_, "big.xml"), "old target");
    PutOnServer("big.xml", c.onServer);
    EXPECT_TRUE(RunOnce(false, true));
    EXPECT_THAT(Names(targetDir_), ElementsAre("big.xml"));
    if (c.error.empty()) {
      // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both texts of about three megabytes
      // on a mismatch.
      EXPECT_TRUE(ReadFile(Local(targetDir_, "big.xml")) == WholeText(plain));
      EXPECT_THAT(Names(ftpRoot_), IsEmpty());
      continue;
    }
    EXPECT_EQ(ReadFile(Local(targetDir_, "big.xml")), "old target");
    EXPECT_THAT(Names(ftpRoot_), ElementsAre("big.xml"));
    EXPECT_THAT(
        CycleLog(kModeDown),
        Contains(AllOf(HasSubstr(L("Chyba v metodě DownloadDirectory:")), HasSubstr(c.error))));
    std::filesystem::remove(Utf8Path(OnServer("big.xml")));
  }
}

// A staged copy of the same name from an earlier run is waited for twice, a second each time, and
// then replaced. The log doesn't mention it and reads like that of an ordinary run.
TEST_F(DownloadCycleServersTest, AnOldTargetIsReplacedWholeAndALeftOverTempFileGoes) {
  WriteFile(Local(targetDir_, "a.xml"), "old target");
  WriteFile(GetTempDirectory() + "a.xml", "left over from a run before");
  PutOnServer("a.xml", Enciphered("new"));
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_EQ(ReadFile(Local(targetDir_, "a.xml")), "new\r\n");
  EXPECT_THAT(Names(targetDir_), ElementsAre("a.xml"));
  EXPECT_THAT(waits_,
              ElementsAre(std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)));
  EXPECT_EQ(CycleLog(kModeDown), CycleLines(EntryLines("a.xml", Local(targetDir_, "a.xml"))));
}

// The .xml file can't be placed and stays on the server, while the .txt file, which goes to the
// folder that still exists, is delivered in the same run.
TEST_F(DownloadCycleServersTest, AMissingTargetDirectoryFailsOnlyItsEntries) {
  std::filesystem::remove_all(Utf8Path(targetDir_));
  PutOnServer("a.xml", Enciphered("a"));
  PutOnServer("m.txt", Enciphered("m"));
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_THAT(Names(ftpRoot_), ElementsAre("a.xml"));
  EXPECT_EQ(ReadFile(Local(messageDir_, "m.txt")), "m\r\n");
  EXPECT_THAT(CycleLog(kModeDown),
              Contains(L("Chyba v metodě DownloadDirectory:Cannot create file " +
                         Local(targetDir_, "a.xml"))));
}

// The listing doesn't tell files from folders, so the cycle asks for sub.xml like any other name
// and the server refuses RETR. That is an error of this entry; a.xml is still fetched.
TEST_F(DownloadCycleServersTest, ADirectoryOnTheServerIsAnEntryError) {
  std::filesystem::create_directory(Utf8Path(OnServer("sub.xml")));
  PutOnServer("a.xml", Enciphered("a"));
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_EQ(ReadFile(Local(targetDir_, "a.xml")), "a\r\n");
  EXPECT_THAT(CycleLog(kModeDown),
              Contains(HasSubstr(L("Chyba v metodě DownloadDirectory:Unexpected reply to RETR"))));
  EXPECT_THAT(Names(ftpRoot_), ElementsAre("sub.xml"));
}

// A failed connection goes to the log as an error of the whole run, not of an entry, and RunOnce
// still returns true.
TEST_F(DownloadCycleServersTest, NoConnectionIsTheRunsError) {
  Set(setting::kDownPort, "1");
  EXPECT_TRUE(RunOnce(false, true));
  const auto log = CycleLog(kModeDown);
  // Stops the test before the subtraction below, which on a shorter log would wrap around to a
  // huge unsigned index.
  ASSERT_GE(log.size(), 3U);
  // Two more lines follow the error in the log, so it is the third from the end.
  EXPECT_THAT(log[log.size() - 3], HasSubstr(L("Chyba při kontrole v módu DOWN:")));
}

// Listings and transfers no real server gives.
class DownloadScriptedTest : public test::DownloadScriptedFixture {};

TEST_F(DownloadScriptedTest, NamesThatAreNoPlainFileNamesWriteNothing) {
  // A raw string, so that the backslash sequences reach the script as written and are turned into
  // bytes there. The doubled backslash stands for the single one in the name sub\x.txt.
  server_.Load(Listing(R"(../evil.xml\r\nsub/x.xml\r\nsub\\x.txt\r\nC:x.xml\r\n..\r\n.\r\n)") +
               "expect\n");
  const std::string temp = GetTempDirectory();
  // The temporary folder may hold files of other programs, so it is compared with its state before
  // the run instead of being expected empty.
  const auto before = Names(temp);
  EXPECT_TRUE(RunOnce(false, true));
  const auto transcript = server_.Transcript(std::chrono::seconds(30));
  // The names are refused before anything is asked of the server, so not even a staged copy can
  // come about.
  EXPECT_THAT(transcript, Not(Contains(HasSubstr("RETR"))));
  const auto log = CycleLog(kModeDown);
  for (const char* name : {"../evil.xml", "sub/x.xml", "sub\\x.txt", "C:x.xml", "..", "."}) {
    EXPECT_THAT(log, Contains(L("Chyba v metodě DownloadDirectory:Invalid file name \"" +
                                std::string(name) + "\"")));
  }
  EXPECT_EQ(Names(temp), before);
  EXPECT_THAT(Names(targetDir_), IsEmpty());
  EXPECT_THAT(Names(messageDir_), IsEmpty());
  EXPECT_FALSE(Exists(scratch_ + kPathSeparator + "evil.xml"));
}

// A name made to forge a log line and repaint the terminal that shows the
// log, and one longer than a file name may be: one defused line each.
TEST_F(DownloadScriptedTest, NamesWithControlBytesOrTooLongAreOneDefusedLineEach) {
  // 252 letters and the four of ".xml" make 256 bytes, one more than the 255 that common file
  // systems allow for a name.
  const std::string tooLong = std::string(252, 'n') + ".xml";
  server_.Load(Listing(R"(a\rb\x1b[2J\x1b]0;x\x07.xml\r\n)" + tooLong + R"(\r\n)") + "expect\n");
  EXPECT_TRUE(RunOnce(false, true));
  EXPECT_THAT(server_.Transcript(std::chrono::seconds(30)), Not(Contains(HasSubstr("RETR"))));
  const auto log = CycleLog(kModeDown);
  // Control bytes are written as \x and two capital hexadecimal digits, while the printable rest
  // of the sequences, such as "[2J", stays readable. The CR in the name therefore can't start a
  // new log line.
  EXPECT_THAT(
      log,
      Contains(L(
          R"(Chyba v metodě DownloadDirectory:Invalid file name "a\x0Db\x1B[2J\x1B]0;x\x07.xml")")));
  EXPECT_THAT(
      log, Contains(L("Chyba v metodě DownloadDirectory:Invalid file name \"" + tooLong + "\"")));
  // In the file itself: no CR but those of the line ends, no ESC, no BEL.
  const std::string bytes = ReadFile(logs_ + kPathSeparator + "FTPVartoDOWN_20250203_040506.log");
  // Looks at the byte after each CR. Should a CR be the very last byte, the index equals the size,
  // for which std::string gives a zero character, so the check fails without reading past the end.
  for (std::size_t at = bytes.find('\r'); at != std::string::npos; at = bytes.find('\r', at + 1)) {
    EXPECT_EQ(bytes[at + 1], '\n') << "a bare CR at " << at;
  }
  EXPECT_EQ(bytes.find_first_of("\x1b\x07"), std::string::npos);
}

// The server hangs up in the middle of a.xml, after what looks like the start of a cipher text.
// The old target has to stay, and no partly written file may remain beside it.
TEST_F(DownloadScriptedTest, AServerThatDropsMidTransferLosesNoFile) {
  WriteFile(Local(targetDir_, "a.xml"), "old target");
  server_.Load(Listing(R"(a.xml\r\nb.xml\r\n)") +
               "expect TYPE I\nsend 200 ok\nexpect PASV\npasv\nexpect RETR a.xml\n"
               "send 150 here\ndata-no-notify VARTOCRPT/1\\r\\nAAAA\nclose\n");
  EXPECT_TRUE(RunOnce(false, true));
  server_.Transcript(std::chrono::seconds(30));
  EXPECT_EQ(ReadFile(Local(targetDir_, "a.xml")), "old target");
  EXPECT_THAT(Names(targetDir_), ElementsAre("a.xml"));
  const auto log = CycleLog(kModeDown);
  // Two errors from one break: a.xml was cut off, and b.xml can't be fetched over a connection
  // that is gone.
  EXPECT_THAT(log, Contains(HasSubstr(L("Chyba v metodě DownloadDirectory:"))).Times(2));
  EXPECT_THAT(log, Not(Contains(HasSubstr("File downloaded"))));
  // Our copies of what stays on the server go with the failure.
  EXPECT_FALSE(Exists(GetTempDirectory() + "a.xml"));
}

// The server keeps a file whose DELE it refused: the next run fetches it
// again and rewrites the target, and each run's log says what happened.
TEST_F(DownloadScriptedTest, ARefusedDeleteFetchesTheFileAgainAtTheNextRun) {
  // The enciphered text as the script's data, its line ends escaped.
  std::string data;
  for (const char c : Enciphered("fresh")) {
    // CR and LF become two-character escapes, which keeps the whole cipher text on one line of the
    // script.
    data += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  // Plays one complete cycle for a.xml, in which nothing varies but the reply to DELE, and returns
  // the commands the server received.
  const auto run = [&](const std::string& deleteReply) {
    server_.Load(Listing(R"(a.xml\r\n)") +
                 "expect TYPE I\nsend 200 ok\nexpect PASV\npasv\nexpect RETR a.xml\n"
                 "send 150 here\ndata " +
                 data + "\nsend 226 done\nexpect DELE a.xml\nsend " + deleteReply + "\n");
    EXPECT_TRUE(RunOnce(false, true));
    return server_.Transcript(std::chrono::seconds(30));
  };
  EXPECT_THAT(run("550 Permission denied."), Contains("DELE a.xml"));
  // The target is already in place when DELE is refused, and the refusal doesn't take it back.
  EXPECT_EQ(ReadFile(Local(targetDir_, "a.xml")), "fresh\r\n");
  EXPECT_THAT(CycleLog(kModeDown),
              Contains(L("Chyba v metodě DownloadDirectory:Unexpected reply to DELE a.xml: 550 "
                         "Permission denied.")));

  // A change made locally between the runs is lost: the file is still on the server, so the second
  // run fetches it and writes over the target.
  WriteFile(Local(targetDir_, "a.xml"), "changed here since");
  EXPECT_THAT(run("250 gone"), Contains("DELE a.xml"));
  EXPECT_EQ(ReadFile(Local(targetDir_, "a.xml")), "fresh\r\n");
  EXPECT_THAT(Names(targetDir_), ElementsAre("a.xml"));
  const auto log = CycleLog(kModeDown);
  // The log covers both runs: two downloads, but a single deletion, since the first was refused.
  EXPECT_THAT(log, Contains(HasSubstr("File downloaded: ")).Times(2));
  EXPECT_THAT(log, Contains("        File a.xml deleted").Times(1));
}

}  // namespace
}  // namespace varto
