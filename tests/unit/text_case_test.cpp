/*
 * Checks that LowerCaseLatin lowers accented letters as well as ASCII, and that SameTextLatin
 * ignores case but not accents.
 */
#include "common/base/text_case.hpp"

#include <gtest/gtest.h>

namespace varto {
namespace {

TEST(LowerCase, LowersAsciiAndCentralEuropeanLetters) {
  struct Case {
    const char* text;
    const char* lower;
  };
  // Adding 0x20 to every code point from À to Þ would turn × (U+00D7) into ÷ (U+00F7); malformed
  // UTF-8 must come back unchanged.
  for (const Case& c : {Case{"Daily", "daily"}, Case{"ŽLUŤOUČKÝ KŮŇ", "žluťoučký kůň"},
                        Case{"ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ", "áčďéěíňóřšťúůýž"}, Case{"ÄÖÜ ŁŃŚŹŻ", "äöü łńśźż"},
                        Case{"already lower ž", "already lower ž"}, Case{"×÷", "×÷"},
                        Case{"\xC0\x80\xFF", "\xC0\x80\xFF"}, Case{"", ""}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LowerCaseLatin(c.text), c.lower);
  }
  EXPECT_TRUE(SameTextLatin("/Out/DENNÍ", "/out/denní"));
  EXPECT_FALSE(SameTextLatin("denni", "denní"));
}

}  // namespace
}  // namespace varto
