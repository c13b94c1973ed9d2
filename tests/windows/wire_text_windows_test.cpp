#include <gtest/gtest.h>

#include <string>

#include "common/base/system_text.hpp"

namespace varto {
namespace {

// Names as the older Windows programs put them on the server: Windows-1250.
TEST(WireText, NamesTravelInWindows1250) {
  struct Case {
    const char* utf8;
    const char* wire;
  };
  for (const Case& c : {Case{"objednávky", "objedn\xe1vky"}, Case{"příjem.xml", "p\xf8\xedjem.xml"},
                        Case{"ŽLUŤOUČKÝ kůň.txt", "\x8eLU\x8dOU\xc8K\xdd k\xf9\xf2.txt"},
                        Case{"plain.xml", "plain.xml"}, Case{"", ""}}) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToWireText(c.utf8), c.wire);
    EXPECT_EQ(FromWireText(c.wire), c.utf8);
  }
}

TEST(WireText, ANameWindows1250CannotHoldIsAnError) {
  // Greek, Japanese, a letter Windows would put a look-alike for, and bytes
  // that are not UTF-8.
  for (const char* name : {"Ω.xml", "日本.txt", "\xc5\x80.xml", "bad\xff.xml"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(ToWireText(name), WireTextError);
  }
  EXPECT_EQ(ToWireText("€.txt"), "\x80.txt");
}

}  // namespace
}  // namespace varto
