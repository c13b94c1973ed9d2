// Names from the server that Windows would not keep as that very file: a
// device, a name it shortens, a character it refuses.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/files/file_names.hpp"
#include "common/files/file_steps.hpp"
#include "common/files/local_files.hpp"
#include "common/files/temp_directory.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/integration/download_scripted_fixture.hpp"
#include "tests/unit/local_files_fixture.hpp"

namespace varto {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// IsPlainFileName is called directly here with no server involved; the scripted test further down
// shows what a cycle does with such names.
TEST(LocalFileNameOnWindows, DevicesAndNamesWindowsWouldChangeAreNoPlainFileNames) {
  struct Case {
    std::string name;
    bool plain;
  };
  // A device name counts up to the first dot and in either case, so "nul.tar.gz" is NUL, and "NUL
  // .txt" is too, despite the space. The match must be whole: "COM10.xml", "CONSOLE.xml" and
  // "a.con" stay plain. The literals with \x01 and \x1f are split because the "b" after them would
  // be read as another hex digit.
  const Case cases[] = {
      {"CON", false},
      {"con.xml", false},
      {"Prn.txt", false},
      {"AUX", false},
      {"nul.tar.gz", false},
      {"NUL .txt", false},
      {"COM0.xml", false},
      {"com9", false},
      {"LPT1.txt", false},
      {"lpt0", false},
      {"CONIN$.xml", false},
      {"conout$", false},
      {"order.xml.", false},
      {"order.xml ", false},
      {"a<b.xml", false},
      {"a>b.xml", false},
      {"a\"b.xml", false},
      {"a|b.xml", false},
      {"a?b.xml", false},
      {"a*b.xml", false},
      {"a\x01"
       "b.xml",
       false},
      {"a\tb.xml", false},
      {"a\x1f"
       "b.txt",
       false},
      {"CONSOLE.xml", true},
      {"COM10.xml", true},
      {"LPT.txt", true},
      {"nulx.txt", true},
      {"xCON.xml", true},
      {"a.con", true},
      {" lead.xml", true},
      {"a.b.xml", true},
      {"Žluťoučký.xml", true},
      {"$CONIN.txt", true},
  };
  for (const Case& c : cases) {
    // The quotes in the message make a trailing space or dot visible when a case fails.
    EXPECT_EQ(IsPlainFileName(c.name), c.plain) << '"' << c.name << '"';
  }
}

class LocalFileNameScriptedTest : public test::DownloadScriptedFixture {};

TEST_F(LocalFileNameScriptedTest, ADeviceNameStaysOnTheServerAndWritesNothing) {
  // The server offers these names in one listing, a device, a trailing dot or space, or a refused
  // character in each, so one cycle has to get past every one of them.
  const char* const names[] = {"CON.xml",    "nul",        "COM1.txt", "lpt9.xml", "CONOUT$.txt",
                               "order.xml.", "order.xml ", "a<b.xml",  "a?b.txt"};
  std::string listing;
  // The doubled backslashes put the characters \r\n into the text as written, not a real line
  // break.
  for (const char* name : names) listing.append(name).append("\\r\\n");
  server_.Load(Listing(listing) + "expect\n");
  // Taken before the cycle, so that the comparison at the end shows a temporary file left behind.
  const auto before = Names(GetTempDirectory());
  EXPECT_TRUE(RunOnce(false, true));
  // No RETR at all: the names are refused from the listing alone, before a download is asked for.
  EXPECT_THAT(server_.Transcript(std::chrono::seconds(30)), Not(Contains(HasSubstr("RETR"))));
  const auto log = CycleLog(kModeDown);
  for (const char* name : names) {
    // Each name has its own log entry, so one refusal does not end the cycle for the names after
    // it.
    EXPECT_THAT(log, Contains(L("Chyba v metodě DownloadDirectory:Invalid file name \"" +
                                std::string(name) + "\"")));
  }
  EXPECT_EQ(Names(GetTempDirectory()), before);
  EXPECT_THAT(Names(targetDir_), IsEmpty());
  EXPECT_THAT(Names(messageDir_), IsEmpty());
}

class LinksOnWindows : public test::LocalFilesTest {};

// A hard link keeps its link count; a symbolic link is a reparse point.
TEST_F(LinksOnWindows, ALinkOrASecondNameIsNotReadNorAppendedTo) {
  const std::string victim = PathOf("victim.dat");
  test::WriteBytes(victim, "keep me\r\n");
  const std::string symbolic = PathOf("link.dat");
  const std::string hard = PathOf("hard.dat");
  // From here on "victim.dat" and "hard.dat" are two names of one file, which is where the count
  // of 2 in the messages comes from. These checks come before the symbolic link, so they have run
  // even where the rest is skipped.
  ASSERT_TRUE(::CreateHardLinkW(win::ToWide(hard).c_str(), win::ToWide(victim).c_str(), nullptr));
  EXPECT_EQ(test::ErrorOf([&] { test::ReadJoined(hard); }),
            "Cannot open file " + hard + ": it has 2 links");
  EXPECT_EQ(test::ErrorOf([&] { OpenLogFile(hard); }),
            "Cannot open file " + hard + ": it has 2 links");
  // Windows lets an account make a symbolic link only with a certain privilege or setting, so a
  // failure here skips the test and does not fail it.
  if (!::CreateSymbolicLinkW(win::ToWide(symbolic).c_str(), win::ToWide(victim).c_str(), 0)) {
    GTEST_SKIP() << "no symbolic link here: error " << ::GetLastError();
  }
  // Wine 8 makes the link but reports no reparse point for it: only real
  // Windows shows the refusal of a symbolic link.
  if (!IsLink(symbolic)) GTEST_SKIP() << "the link is no reparse point here";
  // The second name alone makes no link of the file: IsLink does not go by the link count.
  EXPECT_FALSE(IsLink(victim));
  EXPECT_EQ(test::ErrorOf([&] { test::ReadJoined(symbolic); }),
            "Cannot open file " + symbolic + ": it is a link");
  EXPECT_EQ(test::ErrorOf([&] { OpenLogFile(symbolic); }),
            "Cannot open file " + symbolic + ": it is a link");
  // Neither call to OpenLogFile changed the file that both links lead to.
  EXPECT_EQ(test::ReadBytes(victim), "keep me\r\n");
}

}  // namespace
}  // namespace varto
