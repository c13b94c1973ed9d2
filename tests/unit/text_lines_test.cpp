#include "common/text_lines.hpp"

#include <gtest/gtest.h>

namespace varto {
namespace {

using namespace std::string_literals;

TEST(WholeText, LinesEndAtCrLfCrOrLfAndNulEndsTheText) {
  struct Case {
    std::string bytes;
    std::string whole;
  };
  for (const Case& c :
       {Case{"", ""}, Case{"a", "a\r\n"}, Case{"a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
        Case{"a\n\nb\r\r\n", "a\r\n\r\nb\r\n\r\n"}, Case{"\r\n", "\r\n"},
        Case{"ab\0cd\r\n"s, "ab\r\n"}, Case{"\n\r", "\r\n\r\n"}}) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(WholeText(c.bytes), c.whole);
  }
}

}  // namespace
}  // namespace varto
