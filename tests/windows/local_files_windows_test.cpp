/*
 * Checks two things about local files that depend on Windows itself: which attributes make a file
 * count as hidden or system, and which other open handles keep a file from being loaded. Both
 * tests run a table of cases, each on a file of its own in the fixture's directory. The file is
 * written first and only then given its attributes or its holder, since either could get in the
 * way of the writing.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/files/local_files.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/unit/local_files_fixture.hpp"

namespace varto {
namespace {

using test::ErrorOf;
using test::ReadJoined;
using test::WriteBytes;

class LocalFilesOnWindows : public test::LocalFilesTest {};

TEST_F(LocalFilesOnWindows, HiddenOrSystemAttributesMarkTheFile) {
  struct Case {
    const char* name;
    DWORD attributes;
    bool hiddenOrSystem;
  };
  // Read-only alone does not mark a file; one of the other two bits is enough.
  const Case cases[] = {
      {"plain.txt", FILE_ATTRIBUTE_NORMAL, false},
      {"read-only.txt", FILE_ATTRIBUTE_READONLY, false},
      {"hidden.txt", FILE_ATTRIBUTE_HIDDEN, true},
      {"system.txt", FILE_ATTRIBUTE_SYSTEM, true},
      {"both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf(c.name);
    WriteBytes(path, "x");
    ASSERT_TRUE(::SetFileAttributesW(win::ToWide(path).c_str(), c.attributes));
    EXPECT_EQ(IsHiddenOrSystem(path), c.hiddenOrSystem);
    // Plain again, or the scratch directory could not be removed.
    ::SetFileAttributesW(win::ToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // A missing file is no error and not hidden. Windows reports its attributes as a value with all
  // bits set, which would pass for hidden if it were tested bit by bit.
  EXPECT_FALSE(IsHiddenOrSystem(PathOf("missing.txt")));
}

TEST_F(LocalFilesOnWindows, LoadWholeFileSharesTheFileOnlyWithReaders) {
  struct Case {
    const char* name;
    DWORD holderAccess;
    DWORD holderSharing;
    bool readable;
  };
  // Sharing is checked both ways. The writer shares everything, yet the load fails because it does
  // not itself allow a writer beside it; in the last case it is the holder that allows nobody.
  const Case cases[] = {
      {"held by a reader", GENERIC_READ, FILE_SHARE_READ, true},
      {"held by a writer sharing everything", GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
      {"held by a reader sharing nothing", GENERIC_READ, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf(std::string(c.name) + ".dat");
    WriteBytes(path, "held\r\n");
    // The handle lives to the end of the loop's turn, so the file is still held while it is read
    // below.
    const win::UniqueFileHandle holder(::CreateFileW(win::ToWide(path).c_str(), c.holderAccess,
                                                     c.holderSharing, nullptr, OPEN_EXISTING,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.Valid());
    if (c.readable) {
      EXPECT_EQ(ReadJoined(path), "held\r\n");
    } else {
      EXPECT_EQ(ErrorOf([&] { ReadJoined(path); }), "Cannot open file " + path);
    }
  }
}

}  // namespace
}  // namespace varto
