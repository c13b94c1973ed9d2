/*
 * Checks that WholeText ends each line with CR LF, whatever ended it before.
 */
#include "common/base/text_lines.hpp"

#include <gtest/gtest.h>

#include "common/cipher/whole_text.hpp"

namespace varto {
namespace {

using namespace std::string_literals;

TEST(WholeText, LinesEndAtCrLfCrOrLfAndNulEndsTheText) {
  struct Case {
    // Holds the bytes after a NUL too, which a const char* would lose.
    std::string bytes;
    std::string whole;
  };
  // CR LF is one line end but LF CR is two, so "\n\r" gives two empty lines; an unended last line
  // gains its CR LF.
  for (const Case& c :
       {Case{"", ""}, Case{"a", "a\r\n"}, Case{"a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
        Case{"a\n\nb\r\r\n", "a\r\n\r\nb\r\n\r\n"}, Case{"\r\n", "\r\n"},
        Case{"ab\0cd\r\n"s, "ab\r\n"}, Case{"\n\r", "\r\n\r\n"}, Case{"a\r\nb\r\n", "a\r\nb\r\n"},
        Case{"a\r\nb", "a\r\nb\r\n"}, Case{"a\r\n\0b\r\n"s, "a\r\n"}, Case{"a\r\r\n", "a\r\n\r\n"},
        Case{"a\n\r\n", "a\r\n\r\n"}, Case{"a\r\n\r", "a\r\n\r\n"}}) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(WholeText(std::string_view(c.bytes)), c.whole);
  }
}

}  // namespace
}  // namespace varto
