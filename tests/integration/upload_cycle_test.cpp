// The UP cycle against the real vsftpd with the real cipher.
#include "common/transfer/upload_cycle.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>

#include "common/base/path_helpers.hpp"
#include "common/base/text_lines.hpp"
#include "common/cipher/whole_text.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/local_files.hpp"
#include "common/files/temp_directory.hpp"
#include "tests/integration/transfer_fixture.hpp"

namespace varto {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::UnorderedElementsAre;

// Adds the paths of one file's three places: its source, its archive copy and the server's copy.
// Locally the folder is written "Orders", on the server "orders": the cycle logs the local
// spelling but changes to the lower-case name, so the tests look for uploads under "orders/".
class UploadCycleServersTest : public test::TransferTest {
 protected:
  // A local file in a subdirectory of the upload root.
  std::string Source(const std::string& sub, const std::string& name) const {
    return uploadRoot_ + kPathSeparator + sub + kPathSeparator + name;
  }
  std::string Archived(const std::string& sub, const std::string& name) const {
    return archive_ + kPathSeparator + sub + kPathSeparator + name;
  }
  // The server's copy, deciphered.
  std::string Uploaded(const std::string& path) const {
    // Undoes the cipher but not the line-end handling done before it, so a file holding "a" comes
    // back as "a\r\n".
    return DecryptStringPas(WholeText(ReadFile(OnServer(path))));
  }
  void MakeServerDirectory(const std::string& name) const {
    // Parents are made too, so "refused/a.xml" gives a folder "refused" with a folder "a.xml"
    // inside.
    std::filesystem::create_directories(Utf8Path(OnServer(name)));
  }
};

TEST_F(UploadCycleServersTest, OneFileIsEncipheredSentAndArchived) {
  MakeServerDirectory("orders");
  WriteFile(Source("Orders", "a.xml"), "<a>Příliš</a>\n");
  EXPECT_TRUE(RunOnce(true, false));
  // The sent text has CRLF line ends, while the archive gets the source's own bytes with the bare
  // LF. The conversion therefore must not touch the file that is archived.
  EXPECT_EQ(Uploaded("orders/a.xml"), "<a>Příliš</a>\r\n");
  EXPECT_EQ(ReadFile(Archived("Orders", "a.xml")), "<a>Příliš</a>\n");
  EXPECT_FALSE(Exists(Source("Orders", "a.xml")));
  // The enciphered copy is staged in the temp directory under the file's own name and has to be
  // gone after the run.
  EXPECT_FALSE(Exists(GetTempDirectory() + "a.xml"));
  const std::string source = Source("Orders", "a.xml");
  // Comparing the whole list fixes the order as well as the content, and any extra line fails. The
  // archive move is logged after "File uploaded", so a file leaves its source only once the server
  // has it. The closing pair appears before the connection is opened and twice at the end.
  EXPECT_EQ(CycleLog(kModeUp),
            (std::vector<std::string>{"        Closing connection",
                                      "        Connection closed",
                                      "        Opening connection",
                                      "        Connection opened",
                                      "        Login",
                                      "        Logged in",
                                      "        Command PROP P sent",
                                      "        Changing working directory to Orders",
                                      "        Working directory changed",
                                      L("Kryptování souboru " + source),
                                      L("Souboru zakryptován"),
                                      "        Uploading file a.xml",
                                      "        File a.xml uploaded",
                                      "File uploaded: " + source,
                                      L("Přesun souboru " + source + " do archivu"),
                                      L("Souboru přesunut"),
                                      L("Mazání tmp souboru " + source),
                                      L("Soubor vymazán"),
                                      "        Closing connection",
                                      "        Connection closed",
                                      "        Closing connection",
                                      "        Connection closed"}));
}

// Files are read in pieces: a line end may fall on the border between two.
TEST_F(UploadCycleServersTest, LargeFilesGiveTheWholeTextWhereverThePiecesEnd) {
  MakeServerDirectory("orders");
  const std::string line(99, 'x');
  // Lines of 100 bytes, 99 letters and an LF, are added until the text spans at least three
  // pieces.
  std::string lines;
  while (lines.size() < 3 * kFilePieceSize) lines += line + "\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string crLfAcross = lines;
  // Overwrites two bytes so that the CR is the last byte of the first piece and the LF the first
  // byte of the second. A reader judging each piece alone would take them for two line ends.
  crLfAcross.replace(kFilePieceSize - 1, 2, "\r\n");
  // Exactly one piece long with a CR as its last byte: the reader has to wait for a following LF
  // that never comes, and must still finish the line.
  std::string crAtEnd = lines.substr(0, kFilePieceSize);
  crAtEnd.back() = '\r';
  const Case cases[] = {
      {"crlf.xml", crLfAcross},
      {"cr.xml", crAtEnd},
      {"empty.xml", ""},
  };
  for (const Case& c : cases) WriteFile(Source("Orders", c.name), c.bytes);
  EXPECT_TRUE(RunOnce(true, false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both large texts on a
    // failure. WholeText over the complete bytes gives the reference for what was read in pieces.
    EXPECT_TRUE(Uploaded(std::string("orders/") + c.name) == WholeText(c.bytes));
    EXPECT_TRUE(ReadFile(Archived("Orders", c.name)) == c.bytes);
  }
}

TEST_F(UploadCycleServersTest, OnlyXmlAndTxtFilesGoHiddenOnesIncluded) {
  MakeServerDirectory("daily");
  WriteFile(Source("Daily", "a.xml"), "a");
  // The upper-case extension checks that the match ignores case, and that the name reaches the
  // server and the archive with its case unchanged.
  WriteFile(Source("Daily", "b.TXT"), "b");
  WriteFile(Source("Daily", "c.csv"), "c");
  WriteFile(Source("Daily", ".hidden.xml"), "h");
  test::MarkHidden(Source("Daily", ".hidden.xml"));
  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_THAT(Names(OnServer("daily")), UnorderedElementsAre("a.xml", "b.TXT", ".hidden.xml"));
  EXPECT_EQ(Uploaded("daily/b.TXT"), "b\r\n");
  EXPECT_THAT(Names(uploadRoot_ + kPathSeparator + "Daily"), ElementsAre("c.csv"));
  EXPECT_THAT(Names(archive_ + kPathSeparator + "Daily"),
              UnorderedElementsAre("a.xml", "b.TXT", ".hidden.xml"));
  // A file of another type is passed over without a word in the log, not reported as an error.
  EXPECT_THAT(CycleLog(kModeUp), Not(Contains(HasSubstr("c.csv"))));
}

TEST_F(UploadCycleServersTest, TheRootsPlainFilesEmptyAndHiddenDirectories) {
  Set(setting::kLogFileNotFoundUp, "1");
  // A plain file directly in the root is treated like a folder without matching files: it is named
  // in the "not found" line and is not uploaded, though its extension would qualify.
  WriteFile(uploadRoot_ + kPathSeparator + "readme.txt", "read me");
  std::filesystem::create_directories(Utf8Path(uploadRoot_ + kPathSeparator + "Empty"));
  WriteFile(Source(".hidden", "x.xml"), "x");
  test::MarkHidden(uploadRoot_ + kPathSeparator + ".hidden");
  EXPECT_TRUE(RunOnce(true, false));
  const std::string rootSlash = uploadRoot_ + kPathSeparator;
  // The hidden folder gets no line at all, and no connection is opened, since there is nothing to
  // send. The order is left open because it follows the directory listing.
  EXPECT_THAT(
      CycleLog(kModeUp),
      UnorderedElementsAre(L("Nenalezen žádný soubor *.xml v adresáři " + rootSlash + "readme.txt"),
                           L("Nenalezen žádný soubor *.xml v adresáři " + rootSlash + "Empty"),
                           "        Closing connection", "        Connection closed"));
  EXPECT_TRUE(Exists(Source(".hidden", "x.xml")));

  // Without the setting, and with no root at all, nothing is written.
  settings_.erase(settings_.begin());
  // The log name does not change between runs of a test, so the earlier lines have to go before
  // the next check.
  std::filesystem::remove_all(Utf8Path(logs_));
  std::filesystem::create_directories(Utf8Path(logs_));
  EXPECT_TRUE(RunOnce(true, false));
  Set(setting::kRoot, scratch_ + kPathSeparator + "no-root");
  EXPECT_TRUE(RunOnce(true, false));
  // Both runs write into this one log. Each contributes its closing pair, with the version and
  // settings lines between them, and neither gives a "not found" line. A missing root is thus no
  // error either.
  EXPECT_THAT(CycleLog(kModeUp),
              ElementsAre("        Closing connection", "        Connection closed",
                          L("Verze služby: 10.0"), HasSubstr(L("Nastavení služby: ")),
                          "        Closing connection", "        Connection closed"));
}

TEST_F(UploadCycleServersTest, ARefusedUploadLeavesTheFileAtItsSource) {
  // The server refuses to store a file where it holds a directory.
  MakeServerDirectory("refused/a.xml");
  MakeServerDirectory("refused/b.txt");
  WriteFile(Source("Refused", "a.xml"), "a");
  WriteFile(Source("Refused", "b.txt"), "b");
  // A refused file does not make the run fail: RunOnce still returns true, in contrast to an
  // archive that cannot be created.
  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_EQ(ReadFile(Source("Refused", "a.xml")), "a");
  EXPECT_EQ(ReadFile(Source("Refused", "b.txt")), "b");
  // The archive folder itself is missing too, so it is not created before a file has actually been
  // sent.
  EXPECT_FALSE(Exists(archive_));
  EXPECT_FALSE(Exists(GetTempDirectory() + "a.xml"));
  const auto log = CycleLog(kModeUp);
  EXPECT_THAT(log, Contains(L("Chyba v metodě UploadFile: Unexpected reply to STOR a.xml: 553 "
                              "Could not create file.")));
  // Two errors for two files: the first refusal does not keep the second file from being tried.
  EXPECT_THAT(log, Contains(HasSubstr(L("Chyba v metodě UploadFile: "))).Times(2));
  EXPECT_THAT(log, Not(Contains(HasSubstr("File uploaded"))));
  EXPECT_THAT(log, Not(Contains(HasSubstr(L("Přesun souboru")))));

  // Sent at the next run once the server takes it.
  std::filesystem::remove(Utf8Path(OnServer("refused/a.xml")));
  // Both names are empty folders on the server, which remove() can delete. With them gone, STOR
  // can create files of those names.
  std::filesystem::remove(Utf8Path(OnServer("refused/b.txt")));
  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_EQ(Uploaded("refused/a.xml"), "a\r\n");
  EXPECT_THAT(Names(archive_ + kPathSeparator + "Refused"), UnorderedElementsAre("a.xml", "b.txt"));
}

// On another volume the file is copied into the archive; a copy of ours that
// a killed run left there goes at the next run, files of other names stay.
TEST_F(UploadCycleServersTest, ATakenArchiveNameGetsANumberOnEitherVolume) {
  MakeServerDirectory("orders");
  const std::string elsewhere = test::MakeScratchDirectoryElsewhere();
  // An empty path means that no folder on another volume was found, and the second round would
  // then not test the copying.
  ASSERT_FALSE(elsewhere.empty());
  // The first round archives within the fixture's own scratch folder, the second on the other
  // volume. The expected names are the same although the move works differently.
  for (const std::string& archive : {archive_, elsewhere}) {
    SCOPED_TRACE(archive);
    Set(setting::kArchiv, archive);
    const std::string orders = archive + kPathSeparator + "Orders" + kPathSeparator;
    // With "a.xml" and "a (1).xml" taken, the next free name is "a (2).xml". Neither of the older
    // files may be overwritten.
    WriteFile(orders + "a.xml", "archived before");
    WriteFile(orders + "a (1).xml", "and again");
    WriteFile(orders + "~a.xml.ftpvarto-part", "left by a killed run");
    // Starts with "~a.xml." like our own partial copy but lacks its ending, so the clean-up has to
    // compare the full name and not just the beginning.
    WriteFile(orders + "~a.xml.kept", "not ours");
    WriteFile(Source("Orders", "a.xml"), "third");
    EXPECT_TRUE(RunOnce(true, false));
    EXPECT_EQ(ReadFile(orders + "a.xml"), "archived before");
    EXPECT_EQ(ReadFile(orders + "a (1).xml"), "and again");
    EXPECT_EQ(ReadFile(orders + "a (2).xml"), "third");
    EXPECT_THAT(Names(archive + kPathSeparator + "Orders"),
                UnorderedElementsAre("a.xml", "a (1).xml", "a (2).xml", "~a.xml.kept"));
    EXPECT_FALSE(Exists(Source("Orders", "a.xml")));
    EXPECT_THAT(CycleLog("UP"), Contains(L("Soubor vymazán")));
  }
  std::filesystem::remove_all(Utf8Path(elsewhere));
}

TEST_F(UploadCycleServersTest, AnArchiveThatCannotBeMadeKeepsTheFile) {
  MakeServerDirectory("orders");
  // A regular file holds the archive's name, so creating the directory below it fails.
  WriteFile(archive_, "a file where the archive should be");
  WriteFile(Source("Orders", "a.xml"), "a");
  // Unlike a refused upload, this error leaves the loop over the files and ends the run as failed.
  // It is logged twice, first by CryptAndUploadFiles and then by the check of the mode, and it is
  // also reported to the sink.
  EXPECT_FALSE(RunOnce(true, false));
  EXPECT_EQ(ReadFile(Source("Orders", "a.xml")), "a");
  const auto log = CycleLog(kModeUp);
  EXPECT_THAT(log,
              Contains(HasSubstr(L("Chyba v metodě CryptAndUploadFiles:Cannot create directory"))));
  EXPECT_THAT(log, Contains(HasSubstr(L("Chyba při kontrole v módu UP: Cannot create directory"))));
  EXPECT_THAT(sink_.Reports(), ElementsAre(HasSubstr("FTPVarto UP: Cannot create directory")));
}

// The cipher's text would end at the NUL: such a file is refused, not sent cut
// short, wherever the NUL is.
TEST_F(UploadCycleServersTest, AFileHoldingANulByteStaysAtItsSource) {
  MakeServerDirectory("orders");
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The NUL lies at offset 10 of the second piece, so the first piece is read without complaint
  // and the refusal comes midway through the file.
  std::string late(2 * kFilePieceSize, 'x');
  late[kFilePieceSize + 10] = '\0';
  // The explicit length of 10 keeps the bytes behind the NUL. Built from the literal alone, the
  // string would end after "<a>".
  const Case cases[] = {{"early.xml", std::string("<a>\0</a>\r\n", 10)}, {"late.xml", late}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Utf8Path(logs_));
    std::filesystem::create_directories(Utf8Path(logs_));
    WriteFile(Source("Orders", c.name), c.bytes);
    EXPECT_TRUE(RunOnce(true, false));  // an error of that file alone
    EXPECT_TRUE(ReadFile(Source("Orders", c.name)) == c.bytes);
    EXPECT_FALSE(Exists(OnServer(std::string("orders/") + c.name)));
    EXPECT_FALSE(Exists(Archived("Orders", c.name)));
    // The refusal must not leave a half-written staged copy behind, even when a first piece had
    // already been processed.
    EXPECT_FALSE(Exists(GetTempDirectory() + c.name));
    EXPECT_THAT(CycleLog(kModeUp),
                Contains(L("Chyba v metodě CryptAndUploadFiles:Cannot encipher file " +
                           Source("Orders", c.name) + ": it holds a NUL byte")));
    // The refused file is still at its source and would be tried again in the next case's run.
    std::filesystem::remove(Utf8Path(Source("Orders", c.name)));
  }
}

// Refused as no regular file, it is an error of that entry: the run goes on
// with the files behind it.
TEST_F(UploadCycleServersTest, ADirectoryNamedLikeAFileIsAnErrorOfThatEntry) {
  MakeServerDirectory("orders");
  std::filesystem::create_directories(Utf8Path(Source("Orders", "x.xml")));
  WriteFile(Source("Orders", "y.xml"), "y");
  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_THAT(CycleLog(kModeUp),
              Contains(HasSubstr(L("Chyba v metodě CryptAndUploadFiles:Cannot open file " +
                                   Source("Orders", "x.xml")))));
  EXPECT_TRUE(std::filesystem::is_directory(Utf8Path(Source("Orders", "x.xml"))));
  EXPECT_EQ(Uploaded("orders/y.xml"), "y\r\n");
  // The sink hears of errors that end a run. This one stays in the log, as the file y.xml could
  // still be sent.
  EXPECT_THAT(sink_.Reports(), testing::IsEmpty());
}

// Joined to a name, an empty directory would lead to the file system's root.
TEST_F(UploadCycleServersTest, AnEmptyDirectorySettingIsAConfigurationError) {
  // The error text does not use the setting's key for every case: for the UP directories the shown
  // name comes from config_value, for the DOWN ones it is the key itself. The flag picks the
  // direction that needs the directory.
  struct Case {
    const char* setting;
    const char* shown;
    bool up;
  };
  const Case cases[] = {{setting::kRoot, config_value::kRootDirUp, true},
                        {setting::kArchiv, config_value::kArchivDirUp, true},
                        {setting::kTargetDir, setting::kTargetDir, false},
                        {setting::kMessageDir, setting::kMessageDir, false}};
  MakeServerDirectory("orders");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::filesystem::remove_all(Utf8Path(logs_));
    std::filesystem::create_directories(Utf8Path(logs_));
    // The sink keeps the reports of all cases, so the ones made before this run are counted and
    // skipped below.
    const auto reportsBefore = static_cast<std::ptrdiff_t>(sink_.Reports().size());
    // One file waits in each direction, so whichever one runs has something it could wrongly move.
    // Both must still be in place afterwards.
    WriteFile(Source("Orders", "a.xml"), "a");
    WriteFile(OnServer("b.xml"), Enciphered("b"));
    Set(c.setting, "");
    EXPECT_FALSE(RunOnce(c.up, !c.up));
    // Takes off the empty value that Set put in front, so that the next case has just one
    // directory empty.
    settings_.erase(settings_.begin());
    const std::string text = std::string(c.shown) + " is empty: no directory to work in";
    const std::string mode = c.up ? kModeUp : kModeDown;
    // The two directions word the prefix differently: UP has a space after the colon, DOWN has
    // none.
    EXPECT_THAT(CycleLog(mode), Contains(L(c.up ? "Chyba při kontrole v módu UP: " + text
                                                : "Chyba při kontrole v módu DOWN:" + text)));
    const auto reports = sink_.Reports();
    EXPECT_THAT(std::vector<std::string>(reports.begin() + reportsBefore, reports.end()),
                ElementsAre("FTPVarto " + mode + ": " + text));
    EXPECT_EQ(ReadFile(Source("Orders", "a.xml")), "a");
    EXPECT_FALSE(Exists(OnServer("orders/a.xml")));
    EXPECT_TRUE(Exists(OnServer("b.xml")));
  }
}

TEST_F(UploadCycleServersTest, BothDirectionsInOnePass) {
  MakeServerDirectory("orders");
  WriteFile(Source("Orders", "up.xml"), "up");
  WriteFile(OnServer("down.txt"), Enciphered("down"));
  EXPECT_TRUE(RunOnce(true, true));
  EXPECT_EQ(Uploaded("orders/up.xml"), "up\r\n");
  // The downloaded text is deciphered and its line end completed, as with uploads.
  EXPECT_EQ(ReadFile(Local(messageDir_, "down.txt")), "down\r\n");
  // DOWN lists the login directory, where UP's directory is an entry too.
  EXPECT_THAT(Names(ftpRoot_), ElementsAre("orders"));
}

TEST_F(UploadCycleServersTest, AServerThatDropsAfterTheDataKeepsTheFile) {
  test::ScriptedServer server = test::ScriptedServer::FromEnvironmentFile();
  Set(setting::kUpPort, std::to_string(server.FtpsPort()));
  Set(setting::kUpUser, "user");
  Set(setting::kUpPswd, "secret");
  // The script answers FEAT with 502, so no SIZE is expected later, and names /orders as the
  // current folder, so no CWD is needed. After taking the data it closes without the final 226,
  // which leaves the client unsure whether the file was stored.
  server.Load(
      "send 220 ready\nexpect USER user\nsend 331 password\nexpect PASS secret\n"
      "send 230 in\nexpect FEAT\nsend 502 no\nexpect PBSZ\nsend 200 ok\n"
      "expect PROT P\nsend 200 ok\nexpect PWD\nsend 257 \"/orders\" is current\n"
      "expect TYPE I\nsend 200 ok\nexpect PASV\npasv\nexpect STOR a.xml\nsend 150 go\n"
      "data-receive\nclose\n");
  WriteFile(Source("Orders", "a.xml"), "a");
  EXPECT_TRUE(RunOnce(true, false));
  // The data connection was ended properly with TLS's close_notify, so the client had sent
  // everything. The missing reply alone is what makes this upload count as failed.
  EXPECT_THAT(server.Transcript(std::chrono::seconds(30)), Contains(HasSubstr("close_notify=yes")));
  EXPECT_EQ(ReadFile(Source("Orders", "a.xml")), "a");
  EXPECT_FALSE(Exists(archive_));
  const auto log = CycleLog(kModeUp);
  EXPECT_THAT(log, Contains(HasSubstr(L("Chyba v metodě UploadFile: "))));
  EXPECT_THAT(log, Not(Contains(HasSubstr("File uploaded"))));
}

// After STOR the server is asked SIZE once; a server that stored less gets
// the file deleted and keeps it at its source, one that answers nonsense
// counts as one without SIZE (said once), one that no longer has it was
// raced by another client, and a refused rename of the temporary name is the
// file's error too.
TEST_F(UploadCycleServersTest, TheServersSizeAndRenameDecideWhetherTheFileWasSent) {
  struct Case {
    const char* what;
    bool viaPartName;
    std::vector<std::string> files;
    std::string afterStore;  // the script from the first STOR on
    bool archived;
    std::vector<std::string> logged;  // substrings, each exactly once
    std::vector<std::string> sent;    // the transcript's commands from the first STOR on
  };
  // A normal STOR: the opening reply, the data and the final 226. The cases differ in what
  // follows, which shows that 226 alone does not decide the outcome where SIZE can be asked.
  const std::string stored = "send 150 go\ndata-receive\nsend 226 done\n";
  // The number after send-received-size is added to the count of bytes received: 0 reports a
  // match, -1 a file one byte short. In the nonsense case "expect STOR " names no file, since
  // either may come first, and its command list stays empty for the same reason. There the second
  // file goes straight from TYPE and PASV to STOR and 226 without another SIZE.
  const std::vector<Case> cases{
      {"the size matches",
       false,
       {"a.xml"},
       "expect STOR a.xml\n" + stored + "expect SIZE a.xml\nsend-received-size 0\n",
       true,
       {"File uploaded: "},
       {"STOR a.xml", "SIZE a.xml"}},
      {"the server stored less",
       false,
       {"a.xml"},
       "expect STOR a.xml\n" + stored +
           "expect SIZE a.xml\nsend-received-size -1\nexpect DELE a.xml\nsend 250 gone\n",
       false,
       {"Chyba v metodě UploadFile: File a.xml incomplete on the server: "},
       {"STOR a.xml", "SIZE a.xml", "DELE a.xml"}},
      {"the copy cannot be deleted",
       false,
       {"a.xml"},
       "expect STOR a.xml\n" + stored +
           "expect SIZE a.xml\nsend-received-size -7\nexpect DELE a.xml\nsend 550 no\n",
       false,
       {"incomplete on the server: ",
        "Chyba v metodě UploadFile: Cannot delete a.xml from the server: Unexpected reply to "
        "DELE a.xml: 550 no"},
       {"STOR a.xml", "SIZE a.xml", "DELE a.xml"}},
      {"the file is gone after its STOR: another client replaced or deleted it",
       false,
       {"a.xml"},
       "expect STOR a.xml\n" + stored +
           "expect SIZE a.xml\nsend 550 Could not get file size.\nexpect DELE a.xml\n"
           "send 550 Delete operation failed.\n",
       false,
       {"Chyba v metodě UploadFile: File a.xml is not on the server: 550 Could not get file size."},
       {"STOR a.xml", "SIZE a.xml", "DELE a.xml"}},
      {"nonsense to SIZE, said once",
       false,
       {"a.xml", "b.xml"},
       "expect STOR \n" + stored + "expect SIZE \nsend 213 lots\nexpect TYPE I\nsend 200 ok\n" +
           "expect PASV\npasv\nexpect STOR \n" + stored,
       true,
       {"Upload not verified: Invalid reply to SIZE "},
       {}},
      {"a refused rename",
       true,
       {"a.xml"},
       "expect STOR a.xml.part\n" + stored +
           "expect SIZE a.xml.part\nsend-received-size 0\nexpect RNFR a.xml.part\n"
           "send 350 ready\nexpect RNTO a.xml\nsend 553 not allowed\nexpect DELE a.xml.part\n"
           "send 250 gone\n",
       false,
       {"Chyba v metodě UploadFile: Unexpected reply to RNTO a.xml: 553 not allowed"},
       {"STOR a.xml.part", "SIZE a.xml.part", "RNFR a.xml.part", "RNTO a.xml", "DELE a.xml.part"}},
  };
  test::ScriptedServer server = test::ScriptedServer::FromEnvironmentFile();
  Set(setting::kUpPort, std::to_string(server.FtpsPort()));
  Set(setting::kUpUser, "user");
  Set(setting::kUpPswd, "secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with empty folders and no log. Otherwise files kept by a failing case would
    // be sent again, and the exact counts of log lines would include earlier runs.
    std::filesystem::remove_all(Utf8Path(uploadRoot_));
    std::filesystem::remove_all(Utf8Path(archive_));
    std::filesystem::remove(Utf8Path(logs_ + kPathSeparator + "FTPVartoUP_20250203_040506.log"));
    // "1" makes the cycle store under the name with .part added and rename it afterwards; "0"
    // stores under the final name directly.
    Set(setting::kUploadTempNameUp, c.viaPartName ? "1" : "0");
    // This common beginning lists SIZE among the features, which is what makes the client ask for
    // it. It ends with the first PASV, so each case's script takes over at STOR.
    server.Load(
        "send 220 ready\nexpect USER user\nsend 331 password\nexpect PASS secret\n"
        "send 230 in\nexpect FEAT\nsend 211-Features:\nsend  SIZE\nsend 211 End\n"
        "expect PBSZ\nsend 200 ok\nexpect PROT P\nsend 200 ok\n"
        "expect PWD\nsend 257 \"/orders\" is current\n"
        "expect TYPE I\nsend 200 ok\nexpect PASV\npasv\n" +
        c.afterStore);
    for (const std::string& name : c.files) WriteFile(Source("Orders", name), name);
    EXPECT_TRUE(RunOnce(true, false));
    const auto transcript = server.Transcript(std::chrono::seconds(30));
    if (!c.sent.empty()) {
      std::vector<std::string> commands;
      // Without a STOR in the transcript this is the end iterator: the copy yields nothing and the
      // comparison below fails cleanly.
      const auto store = std::find_if(transcript.begin(), transcript.end(),
                                      [](const auto& line) { return line.starts_with("STOR "); });
      // Leaves out the lines about data connections and closing, so that just the client's
      // commands are compared.
      std::copy_if(store, transcript.end(), std::back_inserter(commands),
                   [](const auto& line) { return !line.starts_with("DATA ") && line != "CLOSED"; });
      EXPECT_EQ(commands, c.sent);
    }
    // Catches a command that departs from the script, also in the case whose command list is not
    // compared.
    EXPECT_THAT(transcript, Not(Contains(HasSubstr("MISMATCH"))));
    for (const std::string& name : c.files) {
      // The file is in exactly one of the two places: archived when the upload counts as done,
      // otherwise at its source for the next run.
      EXPECT_EQ(Exists(Source("Orders", name)), !c.archived) << name;
      EXPECT_EQ(Exists(Archived("Orders", name)), c.archived) << name;
    }
    const auto log = CycleLog(kModeUp);
    for (const std::string& line : c.logged) {
      EXPECT_THAT(log, Contains(HasSubstr(L(line))).Times(1)) << line;
    }
    if (!c.archived) {
      EXPECT_THAT(log, Not(Contains(HasSubstr("File uploaded"))));
    }
  }
}

// With temporary names a reader of the server's folder sees the final name
// only once the whole file is there, and a .part left by a killed run is
// overwritten.
TEST_F(UploadCycleServersTest, UnderATemporaryNameTheFinalNameAppearsWhole) {
  MakeServerDirectory("orders");
  const std::string leftover = "left by a killed run";
  WriteFile(OnServer("orders/big.xml.part"), leftover);
  std::string text;
  std::string sent;  // as the server gets it, deciphered
  // 24 MiB keep the transfer going long enough for the polling thread to see it under way. The
  // second text has CRLF line ends, as the upload does.
  for (int i = 0; text.size() < 24 * 1024 * 1024; ++i) {
    const std::string line = "<line>" + std::to_string(i) + "</line>";
    text += line + "\n";
    sent += line + "\r\n";
  }
  WriteFile(Source("Orders", "big.xml"), text);
  Set(setting::kUploadTempNameUp, "1");
  const std::string final = OnServer("orders/big.xml");
  const std::string part = OnServer("orders/big.xml.part");
  // Atomic because the main thread sets it while the reader polls it. The vector and partGrew need
  // no lock, as the main thread reads them only after join().
  std::atomic<bool> done{false};
  std::vector<std::uintmax_t> finalSizesSeen;
  bool partGrew = false;
  std::thread reader([&] {
    std::error_code error;
    while (!done) {
      // The overload with an error code is used because the file is missing for most of the
      // transfer, and an exception leaving the thread would end the program.
      const auto size = std::filesystem::file_size(Utf8Path(final), error);
      if (!error) finalSizesSeen.push_back(size);
      const auto partSize = std::filesystem::file_size(Utf8Path(part), error);
      // The leftover has 20 bytes, so only a larger size proves that this run is writing under the
      // temporary name.
      if (!error && partSize > leftover.size()) partGrew = true;
    }
  });
  // The result is kept for later so that the reader is stopped and joined before anything is
  // checked.
  const bool clean = RunOnce(true, false);
  done = true;
  reader.join();
  EXPECT_TRUE(clean);
  const auto whole = std::filesystem::file_size(Utf8Path(final));
  EXPECT_TRUE(partGrew) << "the reader never saw the upload under its temporary name";
  // Each size seen must be the full one; a partial size would mean the final name appeared too
  // early. An empty list passes, since the rename may come after the reader's last look.
  EXPECT_THAT(finalSizesSeen, testing::Each(whole));
  EXPECT_FALSE(Exists(part));
  EXPECT_TRUE(Uploaded("orders/big.xml") == sent);
  EXPECT_TRUE(Exists(Archived("Orders", "big.xml")));
}

// Without a connection nothing is staged, sent or archived: every file
// waits at its source, and the run's log says why.
TEST_F(UploadCycleServersTest, NoConnectionLeavesEveryFileAtItsSource) {
  struct Case {
    const char* what;
    std::string script;  // for the scripted server; none: a port nothing listens at
    bool clean;          // no error reached the worker
    std::vector<std::string> logged;
  };
  // In the first case CWD is answered with 250, yet the following PWD still names /elsewhere: the
  // client trusts the reported folder, not the reply code. That ends as a failed connection in the
  // log with the run still clean, whereas the refused port raises an error that reaches the
  // worker.
  const std::vector<Case> cases{
      {"the server stands in another folder after CWD",
       "send 220 ready\nexpect USER user\nsend 331 password\nexpect PASS secret\n"
       "send 230 in\nexpect FEAT\nsend 502 no\nexpect PBSZ\nsend 200 ok\n"
       "expect PROT P\nsend 200 ok\nexpect PWD\nsend 257 \"/elsewhere\" is current\n"
       "expect CWD orders\nsend 250 ok\nexpect PWD\nsend 257 \"/elsewhere\" is current\n",
       true,
       {"Adresář \"orders\" nenalezen a serveru FTP", "Nepodařilo se připojit FTP"}},
      {"nothing listens at the port",
       "",
       false,
       {"Chyba protokolu FTP v metodě ConnectFTP:", "Chyba při kontrole v módu UP: "}},
  };
  test::ScriptedServer server = test::ScriptedServer::FromEnvironmentFile();
  Set(setting::kUpUser, "user");
  Set(setting::kUpPswd, "secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lines below are counted exactly once, so the previous case's log must not be appended
    // to.
    std::filesystem::remove(Utf8Path(logs_ + kPathSeparator + "FTPVartoUP_20250203_040506.log"));
    if (c.script.empty()) {
      Set(setting::kUpPort, "1");
    } else {
      Set(setting::kUpPort, std::to_string(server.FtpsPort()));
      server.Load(c.script);
    }
    // The files of the previous case are still there, as nothing was sent; writing them again
    // gives the same content.
    WriteFile(Source("Orders", "a.xml"), "a");
    WriteFile(Source("Orders", "b.txt"), "b");
    EXPECT_EQ(RunOnce(true, false), c.clean);
    if (!c.script.empty()) {
      EXPECT_THAT(server.Transcript(std::chrono::seconds(30)),
                  Not(Contains(HasSubstr("MISMATCH"))));
    }
    EXPECT_EQ(ReadFile(Source("Orders", "a.xml")), "a");
    EXPECT_EQ(ReadFile(Source("Orders", "b.txt")), "b");
    EXPECT_FALSE(Exists(archive_));
    EXPECT_FALSE(Exists(GetTempDirectory() + "a.xml"));
    const auto log = CycleLog(kModeUp);
    for (const std::string& line : c.logged) {
      EXPECT_THAT(log, Contains(HasSubstr(L(line))).Times(1)) << line;
    }
    // Enciphering must not even begin: the connection comes first, so a failure there costs no
    // staging work and leaves no temp files.
    EXPECT_THAT(log, Not(Contains(HasSubstr(L("Kryptování souboru")))));
  }
}

}  // namespace
}  // namespace varto
