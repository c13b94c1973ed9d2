/*
 * Writes small configuration files and checks what OpenConfigFileKey makes of them. A file's
 * faults come out at two moments: a line that breaks the syntax or repeats a name fails the open,
 * while a value that is no integer fails only when ReadInteger asks for it. Both arrive as
 * SettingsError.
 */
#include "platform/posix/config_file_key.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

using testing::HasSubstr;

// The stream is a temporary, so the file is flushed and closed before the path is returned.
std::string WriteConfig(const std::string& text) {
  const std::string path = test::MakeScratchDirectory() + "/ftpvarto.conf";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(ConfigFileKey, ReadsNameValueLinesAsTheyStand) {
  const auto key = OpenConfigFileKey(WriteConfig(
      "# comment\r\n\r\nRootDirUp= C:\\a=b \r\nintervaldown=-7\nLogSizeDown=+12\nEmpty=\n"));
  ASSERT_NE(key, nullptr);
  // Names match in any case. The value runs from the first '=' to the line end, so the second '='
  // and the outer spaces stay and only the CR goes.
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
  // E would fit 64 bits, so its refusal shows that the range is narrower than that.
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
  // Lines count from 1, comments and blanks included. A '#' after spaces starts no comment, and a
  // repeated name is reported in its later spelling.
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

TEST(ConfigFileKey, UnreadableFileCannotBeOpened) {
  const std::string directory = test::MakeScratchDirectory();
  try {
    // A path that exists but cannot be read must throw: a null key would pass for a missing file.
    OpenConfigFileKey(directory);
    FAIL() << "a directory was read";
  } catch (const SettingsError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file " + directory);
  }
}

}  // namespace
}  // namespace varto
