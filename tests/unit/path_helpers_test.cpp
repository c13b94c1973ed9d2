/*
 * Checks three path helpers with small tables. Two of them know only the platform's own separator,
 * so their inputs and results go through Native; GetLastPathElement takes both separators
 * everywhere and gets its paths as written.
 */
#include <gtest/gtest.h>

#include "common/base/path_helpers.hpp"

namespace varto {
namespace {

// The table is written with "\" as the separator and "/" as the other
// character; on Linux the two swap roles.
std::string Native(std::string text) {
  if (kPathSeparator == '\\') return text;
  // Both characters change in a single pass; replacing one after the other would turn them all
  // into the same one.
  for (char& c : text) c = c == '\\' ? '/' : c == '/' ? '\\' : c;
  return text;
}

TEST(StripTrailingBackslash, DropsOneTrailingSeparatorOnly) {
  struct Case {
    const char* text;
    const char* stripped;
  };
  // Of two trailing separators one stays, and "/pub/" is unchanged because its slash is not the
  // separator here.
  for (const Case& c : {Case{"C:\\Data\\", "C:\\Data"}, Case{"C:\\", "C:"}, Case{"\\", ""},
                        Case{"C:\\Data\\\\", "C:\\Data\\"}, Case{"/pub/", "/pub/"}, Case{"", ""},
                        Case{"C:\\Data", "C:\\Data"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StripTrailingBackslash(Native(c.text)), Native(c.stripped));
  }
}

TEST(ExtractFilePath, KeepsTheLastSeparator) {
  EXPECT_EQ(ExtractFilePath(Native("C:\\log\\\\a.log")), Native("C:\\log\\\\"));
  EXPECT_EQ(ExtractFilePath("a.log"), "");
}

TEST(GetLastPathElement, TakesTheLastElementOfEitherSeparator) {
  struct Case {
    const char* path;
    const char* element;
  };
  // "/pub//" loses one separator, which leaves an empty last element, and an empty element is
  // given as "/".
  for (const Case& c :
       {Case{"/pub/data", "data"}, Case{"/pub/data/", "data"}, Case{"C:\\in\\x\\", "x"},
        Case{"plain", "plain"}, Case{"/", "/"}, Case{"\\", "/"}, Case{"", "/"}, Case{"/pub//", "/"},
        Case{"/pub\\mixed", "mixed"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetLastPathElement(c.path), c.element);
  }
}

}  // namespace
}  // namespace varto
