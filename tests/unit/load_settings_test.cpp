/*
 * Checks how stored configuration values and the enciphered key files they name become one ordered
 * list of Name=value lines. A case fills the store, writes key files into a scratch directory,
 * calls Load and then looks at the settings, the service path and the reports in the sink. The
 * order matters: a key file must exist and be named in the store before Load runs. Trouble with a
 * key file leaves Load true, adds a report and keeps that direction off, whereas a stored value of
 * the wrong type throws SettingsError.
 */
#include "common/config/load_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "common/base/path_helpers.hpp"
#include "common/base/text_lines.hpp"
#include "common/base/utf8_path.hpp"
#include "common/cipher/cipher.hpp"
#include "common/config/setting_names.hpp"
#include "tests/unit/config_store.hpp"
#include "tests/unit/recording_sink.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

// GoogleTest builds a new fixture object for each case, so store, sink and scratch directory are
// not shared between cases. Within one case they persist over repeated calls of Load.
class LoadSettingsTest : public testing::Test {
 protected:
  // Binary mode keeps CR LF and cipher text as given on Windows too. The stream is a temporary
  // that closes at the end of its statement, so the bytes are in the file before the path is
  // returned.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = directory_ + kPathSeparator + name;
    std::ofstream(Utf8Path(path), std::ios::binary) << bytes;
    return path;
  }

  // Joins the lines with CR LF and enciphers the result, the form in which LoadSettings accepts a
  // key file. Cases about unreadable key files call WriteFile instead, to control the raw bytes.
  std::string WriteKeyFile(const std::string& name, const std::vector<std::string>& lines) {
    return WriteFile(name, EncryptStringPas(JoinLinesCrLf(lines)));
  }

  // Both outputs are emptied first, so what a case checks comes from this load alone, even after
  // an earlier one that threw halfway. The sink is not emptied: its reports add up over the loads
  // of a case.
  bool Load() {
    settings.clear();
    servicePath.clear();
    return LoadSettings(store->Opener(), sink, settings, servicePath);
  }

  // Gives the Down direction its directories, interval and log values and names its key file. With
  // these in place, DoDown depends on what the key file holds. Nothing is set for Up, so DoUp
  // stays 0 unless a case adds more.
  void SetCompleteDown(const std::string& keyFile) {
    store->SetString(setting::kLogDirDown, "logs");
    store->SetInteger(setting::kIntervalDown, 5);
    store->SetString(setting::kKeyFileDown, keyFile);
    store->SetString(setting::kTargetDir, "target");
    store->SetString(setting::kMessageDir, "messages");
    store->SetInteger(setting::kLogSizeDown, 50000);
    store->SetInteger(setting::kLogFileNotFoundDown, 0);
  }

  std::unique_ptr<test::ConfigStore> store = test::ConfigStore::Create();
  test::RecordingSink sink;
  Settings settings;
  std::string servicePath;

 private:
  std::string directory_ = test::MakeScratchDirectory();
};

// The password holds an equals sign and a letter outside ASCII: it comes back whole only if a line
// is split at its first equals sign and the bytes survive enciphering and deciphering.
const std::vector<std::string> kServerLines = {"Host=ftp.example.cz", "Port=990", "User=varto",
                                               "Pswd=tajné=heslo"};

// No value is written here, so the store has no key to open. That is an ordinary false, not an
// exception, and not even the DoUp and DoDown lines are added.
TEST_F(LoadSettingsTest, MissingKeyGivesFalseAndNoLines) {
  EXPECT_FALSE(Load());
  EXPECT_THAT(settings, IsEmpty());
}

// Pins the whole layout: stored values in table order, then the Up key file's lines, the Down key
// file's lines, and last the two switches. An empty stored value still gives a line, "Root=",
// while a value never stored gives none.
TEST_F(LoadSettingsTest, AssemblesLinesInTableOrderWithPrefixedKeyFiles) {
  const std::string upKey = WriteKeyFile("up.key", kServerLines);
  const std::string downKey = WriteKeyFile("down.key", {"Host=dn", "Port=21", "User=u", "Pswd=p"});
  // Written out of order: the settings follow the table, not the key.
  store->SetInteger(setting::kLogFileNotFoundUp, 5);
  // The service path is handed back through its own output and must not show up among the settings
  // lines.
  store->SetString(config_value::kService, "C:\\FTPVarto\\FTPVartoService.exe");
  store->SetString(config_value::kRootDirUp, "");
  store->SetString(config_value::kArchivDirUp, "archiv");
  store->SetString(setting::kLogDirUp, "up=logs");
  // Negative numbers pass through unchanged as "IntervalUp=-1", unlike LogFileNotFoundUp, where
  // the stored 5 comes out as 1 because any nonzero value counts as on.
  store->SetInteger(setting::kIntervalUp, -1);
  store->SetString(setting::kKeyFileUp, upKey);
  store->SetInteger(setting::kLogSizeUp, 1000);
  store->SetInteger(setting::kTransfersDown, 4);
  SetCompleteDown(downKey);

  ASSERT_TRUE(Load());
  EXPECT_THAT(settings, ElementsAreArray<std::string>({"Root=",
                                                       "Archiv=archiv",
                                                       "LogDirUp=up=logs",
                                                       "LogDirDown=logs",
                                                       "IntervalDown=5",
                                                       "IntervalUp=-1",
                                                       "KeyFileUp=" + upKey,
                                                       "KeyFileDown=" + downKey,
                                                       "TargetDir=target",
                                                       "MessageDir=messages",
                                                       "LogSizeUp=1000",
                                                       "LogSizeDown=50000",
                                                       "LogFileNotFoundDown=0",
                                                       "LogFileNotFoundUp=1",
                                                       "TransfersDown=4",
                                                       "UpHost=ftp.example.cz",
                                                       "UpPort=990",
                                                       "UpUser=varto",
                                                       "UpPswd=tajné=heslo",
                                                       "DownHost=dn",
                                                       "DownPort=21",
                                                       "DownUser=u",
                                                       "DownPswd=p",
                                                       "DoUp=1",
                                                       "DoDown=1"}));
  EXPECT_EQ(servicePath, "C:\\FTPVarto\\FTPVartoService.exe");
  // The line reads "LogDirUp=up=logs"; the lookup cuts at the first equals sign, so the value
  // keeps the second one.
  EXPECT_EQ(GetSetting(settings, setting::kLogDirUp), "up=logs");
  // Names are matched without regard to case: "UPpswd" finds the line "UpPswd=".
  EXPECT_EQ(GetSetting(settings, "UPpswd"), "tajné=heslo");
  EXPECT_THAT(sink.Reports(), IsEmpty());
}

// How a key file's lines decide whether the DOWN direction runs.
struct KeyFileCase {
  // Becomes part of the test's name, so it must consist of letters and digits and be unique among
  // the cases.
  const char* name;
  // Plain lines before enciphering; the Down prefix is added on loading, not here.
  std::vector<std::string> lines;
  bool enabled;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KeyFileCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const KeyFileCase& keyFileCase, std::ostream* out) { *out << keyFileCase.name; }

class KeyFileLinesTest : public LoadSettingsTest,
                         public testing::WithParamInterface<KeyFileCase> {};

// The two switches close the list, DoUp before DoDown, so they are read from the end however many
// lines the key file added. DoUp is 0 throughout because no Up key file is named.
TEST_P(KeyFileLinesTest, DecidesDoDown) {
  SetCompleteDown(WriteKeyFile("down.key", GetParam().lines));
  ASSERT_TRUE(Load());
  EXPECT_EQ(settings.back(), GetParam().enabled ? "DoDown=1" : "DoDown=0");
  EXPECT_EQ(settings[settings.size() - 2], "DoUp=0");
}

// A direction runs when all four names are present, in either case; the values are not judged, so
// "Host=" and "Port=x" both count. The name reaches right up to the equals sign: "Host = h" has
// the name "Host " with a space, which is not Host, and so DoDown is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFileLinesTest,
    testing::Values(
        KeyFileCase{"AllFour", {"Host=h", "Port=21", "User=u", "Pswd=p"}, true},
        KeyFileCase{"CapitalNames", {"HOST=h", "PORT=21", "USER=u", "PSWD=p"}, true},
        KeyFileCase{"EmptyValuesCount", {"Host=", "Port=", "User=", "Pswd="}, true},
        KeyFileCase{
            "ExtraLinesCarried", {"# note", "", "Host=h", "Port=x", "User=u", "Pswd=p"}, true},
        KeyFileCase{"SpacesAroundEquals", {"Host = h", "Port=21", "User=u", "Pswd=p"}, false},
        KeyFileCase{"PasswordMissing", {"Host=h", "Port=21", "User=u"}, false},
        KeyFileCase{"Empty", {}, false}),
    [](const auto& param) { return std::string(param.param.name); });

// The line is carried as "DownHOST=ftp", with the capitals kept. Both the ready-made name and one
// put together from mode and name must find it.
TEST_F(LoadSettingsTest, CapitalNamesAreFoundByModeAndName) {
  SetCompleteDown(WriteKeyFile("down.key", {"HOST=ftp", "Port=21", "User=u", "Pswd=p"}));
  ASSERT_TRUE(Load());
  EXPECT_EQ(GetSetting(settings, setting::kDownHost), "ftp");
  EXPECT_EQ(GetSetting(settings, std::string(kModeDown) + setting::kHost), "ftp");
}

// Even an empty line becomes "Down". The range skips the two switches at the end and takes the
// three lines before them, one for each line of the key file.
TEST_F(LoadSettingsTest, EveryKeyFileLineGetsThePrefix) {
  SetCompleteDown(WriteKeyFile("down.key", {"", "no equals", "Host=h"}));
  ASSERT_TRUE(Load());
  EXPECT_THAT(std::vector<std::string>(settings.end() - 5, settings.end() - 2),
              ElementsAre("Down", "Downno equals", "DownHost=h"));
}

// The file is read once per direction, each time with that direction's prefix. Host alone is not
// enough to run, so both switches are 0.
TEST_F(LoadSettingsTest, OneFileForBothDirectionsAddsItsLinesTwice) {
  const std::string key = WriteKeyFile("both.key", {"Host=h"});
  store->SetString(setting::kKeyFileUp, key);
  store->SetString(setting::kKeyFileDown, key);
  ASSERT_TRUE(Load());
  EXPECT_THAT(settings, ElementsAre("KeyFileUp=" + key, "KeyFileDown=" + key, "UpHost=h",
                                    "DownHost=h", "DoUp=0", "DoDown=0"));
}

TEST_F(LoadSettingsTest, KeyFileSavedWithOtherLineEndsStillDeciphers) {
  // Saved as LF-only lines: loading as lines restores the cipher text.
  std::string text;
  // SplitLines drops the line ends of the cipher text and the loop puts back a bare LF, so the
  // file differs from what EncryptStringPas gave only in its line ends.
  for (const std::string& line : SplitLines(EncryptStringPas(JoinLinesCrLf(kServerLines)))) {
    text += line + "\n";
  }
  store->SetString(setting::kKeyFileUp, WriteFile("lf.key", text));
  ASSERT_TRUE(Load());
  EXPECT_EQ(GetSetting(settings, setting::kUpPswd), "tajné=heslo");
}

// A directory in place of the file is treated like a missing file. Four lines remain, the two
// KeyFile lines and the two switches, and the reports come in the order Up, then Down.
TEST_F(LoadSettingsTest, MissingKeyFileOrDirectoryAddsNothingAndIsReported) {
  const std::string directory = test::MakeScratchDirectory();
  const std::string missing = test::MakeScratchDirectory() + kPathSeparator + "none.key";
  store->SetString(setting::kKeyFileUp, directory);
  store->SetString(setting::kKeyFileDown, missing);
  ASSERT_TRUE(Load());
  EXPECT_EQ(settings.size(), 4U);
  EXPECT_THAT(sink.Reports(),
              ElementsAre("Key file " + directory + " not found; no Up cycle runs",
                          "Key file " + missing + " not found; no Down cycle runs"));
}

// An empty name means that no key file is wanted, so unlike a name that leads nowhere it is not
// reported.
TEST_F(LoadSettingsTest, NoKeyFileNamedSaysNothing) {
  store->SetString(setting::kKeyFileUp, "");
  ASSERT_TRUE(Load());
  EXPECT_THAT(sink.Reports(), IsEmpty());
}

// Two ways to fail: the Up file is plain text that was never enciphered, the Down file is real
// cipher text with one character changed. Neither may leave a Host line behind, and the reports
// must tell the two apart.
TEST_F(LoadSettingsTest, KeyFileThatDoesNotDecipherIsReportedAndAddsNothing) {
  const std::string cipher = EncryptStringPas(JoinLinesCrLf(kServerLines));
  std::string altered = cipher;
  // Picks a letter that differs from the one there, so the text is altered whatever the cipher
  // text holds at its middle.
  altered[cipher.size() / 2] = altered[cipher.size() / 2] == 'A' ? 'B' : 'A';
  const std::string downKey = WriteFile("altered.key", altered);
  const std::string upKey = WriteFile("plain.key", JoinLinesCrLf(kServerLines));
  store->SetString(setting::kKeyFileUp, upKey);
  SetCompleteDown(downKey);
  ASSERT_TRUE(Load());
  EXPECT_FALSE(HasSetting(settings, setting::kUpHost));
  EXPECT_FALSE(HasSetting(settings, setting::kDownHost));
  EXPECT_EQ(settings.back(), "DoDown=0");
  ASSERT_EQ(sink.Reports().size(), 2U);
  EXPECT_THAT(sink.Reports()[0], HasSubstr(upKey));
  EXPECT_THAT(sink.Reports()[0], HasSubstr("not a VartoCrpt"));
  EXPECT_THAT(sink.Reports()[1], HasSubstr(downKey));
  EXPECT_THAT(sink.Reports()[1], HasSubstr("authentication"));
}

TEST_F(LoadSettingsTest, PinLinesAreCarriedWithThePrefix) {
  // The two digits before the colon and the 62 after it make 64; the colon is accepted and not
  // counted.
  const std::string pin = "Aa:" + std::string(62, 'b');
  SetCompleteDown(WriteKeyFile("down.key", {"Host=h", "Port=21", "User=u", "Pswd=p",
                                            "CertSha256=" + pin, "certsha256=" + pin}));
  // Both pins must survive, though they are equal and their names differ in case: repeated lines
  // are neither merged nor overwritten, and the values keep their colon and capitals.
  ASSERT_TRUE(Load());
  EXPECT_THAT(GetAllSettings(settings, "DownCertSha256"), ElementsAre(pin, pin));
  EXPECT_EQ(settings.back(), "DoDown=1");
  EXPECT_THAT(sink.Reports(), IsEmpty());
}

// A pin the administrator meant is never dropped in silence: the direction
// stays off and the event sink says why.
TEST_F(LoadSettingsTest, MalformedPinIsAKeyFileErrorOfItsDirection) {
  const std::string upKey =
      WriteKeyFile("up.key", {"Host=h", "Port=21", "User=u", "Pswd=p", "CertSha256=12:34"});
  store->SetString(setting::kKeyFileUp, upKey);
  // The first pin is well formed, the second has 64 characters but ends in x, which is no
  // hexadecimal digit. One bad pin rejects the whole file, so Host is gone as well.
  SetCompleteDown(WriteKeyFile(
      "down.key", {"Host=h", "Port=21", "User=u", "Pswd=p", "CertSha256=" + std::string(64, 'a'),
                   "CertSha256=" + std::string(63, 'a') + "x"}));
  ASSERT_TRUE(Load());
  EXPECT_FALSE(HasSetting(settings, setting::kUpHost));
  EXPECT_FALSE(HasSetting(settings, setting::kDownHost));
  EXPECT_EQ(settings.back(), "DoDown=0");
  EXPECT_THAT(
      sink.Reports(),
      ElementsAre("Key file " + upKey +
                      ": Invalid CertSha256 line: not 64 hexadecimal digits; no Up cycle runs",
                  HasSubstr("Invalid CertSha256 line: not 64 hexadecimal digits; no Down")));
}

// The text between percent signs must arrive as stored, not replaced by the value of the
// environment variable.
TEST_F(LoadSettingsTest, ExpandableStringIsTakenUnexpanded) {
  store->SetExpandString(config_value::kRootDirUp, "%TEMP%\\up");
  ASSERT_TRUE(Load());
  EXPECT_EQ(settings.front(), "Root=%TEMP%\\up");
}

// Both names come after LogDirDown in the table, so that line is already in the list when the
// exception leaves LoadSettings, and it stays there.
TEST_F(LoadSettingsTest, ValueOfWrongTypeFailsAndKeepsEarlierLines) {
  for (const char* name : {setting::kIntervalUp, setting::kLogFileNotFoundDown}) {
    SCOPED_TRACE(name);
    // A new store gets rid of the previous round's bad value. IntervalUp precedes
    // LogFileNotFoundDown in the table, so if it were still there the second round would name the
    // wrong setting.
    store = test::ConfigStore::Create();
    store->SetString(setting::kLogDirDown, "logs");
    store->SetWrongType(name);
    try {
      Load();
      FAIL() << "no error";
    } catch (const SettingsError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("Invalid data type for '") + name + "'");
    }
    EXPECT_THAT(settings, ElementsAre("LogDirDown=logs"));
  }
}

}  // namespace
}  // namespace varto
