/*
 * Checks how a config file of Name=Value lines becomes settings. Each test writes a file into a
 * scratch directory and opens it with OpenConfigFileKey, which gives a key to read from, a null
 * pointer if nothing can be at that path, or a SettingsError whose text is compared. Malformed
 * lines are reported on opening, a bad integer only when that value is read.
 */
#include "platform/posix/config_file_key.hpp"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::HasSubstr;

std::string WriteConfig(const std::string& text) {
  const std::string path = test::MakeScratchDirectory() + "/ftpvarto.conf";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(ConfigFileKey, ReadsNameValueLinesAsTheyStand) {
  // The value is what follows the first '=', with blanks kept and the CR of the line end dropped,
  // so RootDirUp gives " C:\a=b ". Names match in any case, and an empty value is "" while a
  // missing name is nullopt.
  const auto key = OpenConfigFileKey(WriteConfig(
      "# comment\r\n\r\nRootDirUp= C:\\a=b \r\nintervaldown=-7\nLogSizeDown=+12\nEmpty=\n"));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadString("ROOTDIRUP"), " C:\\a=b ");
  EXPECT_EQ(key->ReadString("Empty"), "");
  EXPECT_EQ(key->ReadString("Missing"), std::nullopt);
  EXPECT_EQ(key->ReadInteger("IntervalDown"), -7);
  EXPECT_EQ(key->ReadInteger("LogSizeDown"), 12);
  EXPECT_EQ(key->ReadInteger("Missing"), std::nullopt);
}

TEST(ConfigFileKey, MissingFileIsAMissingKey) {
  EXPECT_EQ(OpenConfigFileKey(test::MakeScratchDirectory() + "/none.conf"), nullptr);
}

TEST(ConfigFileKey, IntegerMustBeADecimalNumber) {
  const auto key =
      OpenConfigFileKey(WriteConfig("A=12x\nB= 12\nC=\nD=0x10\nE=99999999999\nF=+-1\n"));
  // C has an empty value, which ReadInteger must reject and not report as missing. E does not fit
  // in 32 bits.
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
    SCOPED_TRACE(name);
    try {
      key->ReadInteger(name);
      FAIL() << "accepted";
    } catch (const SettingsError& error) {
      EXPECT_EQ(std::string(error.what()), "Invalid data type for '" + std::string(name) + "'");
    }
  }
}

TEST(ConfigFileKey, JunkLinesAndRepeatedNamesAreNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Lines are counted from 1, good ones included. A '#' begins a comment only in the first column,
  // and a repeated name is reported in its second spelling.
  for (const Case& c : {Case{"A=1\njunk\n", "line 2: not a Name=Value line"},
                        Case{"=1\n", "line 1: not a Name=Value line"},
                        Case{"A=1\n  # indented\n", "line 2: not a Name=Value line"},
                        Case{"LogDirUp=a\nlogdirup=b\n", "line 2: 'logdirup' is given twice"}}) {
    SCOPED_TRACE(c.text);
    const std::string path = WriteConfig(c.text);
    try {
      OpenConfigFileKey(path);
      FAIL() << "accepted";
    } catch (const SettingsError& error) {
      EXPECT_THAT(error.what(), HasSubstr(path + " " + c.error));
    }
  }
}

// The error names the file and why; a FIFO is refused without waiting for
// a writer.
TEST(ConfigFileKey, UnreadableFileCannotBeOpened) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"Directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
       "Is a directory"},
      {"Fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "it is not a regular file"},
      {"Huge",
       [](const std::string& path) {
         // 1048577 bytes, one past the limit, all in a single comment line, so only the size can
         // be the reason for refusal.
         std::ofstream(path, std::ios::binary) << std::string((1 << 20) + 1, '#');
       },
       "it is larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::MakeScratchDirectory() + "/ftpvarto.conf";
    c.make(path);
    try {
      OpenConfigFileKey(path);
      FAIL() << "it was read";
    } catch (const SettingsError& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot open file " + path + ": " + c.reason);
    }
  }
}

TEST(ConfigFileKey, AFileInPlaceOfAFolderIsAMissingKey) {
  // The path runs through a regular file, which must count as absent just like a missing name.
  const std::string file = WriteConfig("A=1\n");
  EXPECT_EQ(OpenConfigFileKey(file + "/ftpvarto.conf"), nullptr);
}

}  // namespace
}  // namespace varto
