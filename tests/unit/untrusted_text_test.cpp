#include "common/base/untrusted_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace varto {
namespace {

struct Case {
  std::string text;
  std::string printable;
  std::string json;
};

TEST(UntrustedText, KeepsLettersAndDefusesControlsAndBrokenUtf8) {
  using namespace std::string_literals;
  for (const Case& c : {
           Case{"CN=127.0.0.1", "CN=127.0.0.1", R"("CN=127.0.0.1")"},
           Case{"Žluťoučký kůň €", "Žluťoučký kůň €", "\"Žluťoučký kůň €\""},
           Case{"\"q\" \\ /", "\"q\" \\ /", R"("\"q\" \\ /")"},
           Case{"a\r\nb\tc", "a??b?c", R"("a\u000d\u000ab\u0009c")"},
           // Terminal escapes: ESC, DEL and the C1 control CSI.
           Case{"\x1b[2J\x7f\xc2\x9b"
                "1m",
                "?[2J??1m", R"("\u001b[2J\u007f\u009b1m")"},
           Case{"a\0b"s, "a?b", R"("a\u0000b")"},
           // Stray continuation, cut sequence, overlong, surrogate, above U+10FFFF.
           Case{"\x80", "?", R"("\ufffd")"},
           Case{"x\xc5", "x?", R"("x\ufffd")"},
           Case{"\xc0\xaf", "??", R"("\ufffd\ufffd")"},
           Case{"\xed\xa0\x80", "???", R"("\ufffd\ufffd\ufffd")"},
           Case{"\xf4\x90\x80\x80", "????", R"("\ufffd\ufffd\ufffd\ufffd")"},
           Case{"\xf0\x9f\x94\x92", "\xf0\x9f\x94\x92", "\"\xf0\x9f\x94\x92\""},
           Case{"", "", R"("")"},
       }) {
    SCOPED_TRACE(c.printable);
    EXPECT_EQ(PrintableText(c.text), c.printable);
    EXPECT_EQ(JsonString(c.text), c.json);
  }
}

// For the log: only the control bytes change, so letters of UTF-8 and of
// Windows-1250 alike, broken UTF-8 and C1 bytes stay.
TEST(UntrustedText, EscapeControlBytesChangesThemAlone) {
  using namespace std::string_literals;
  for (const auto& [text, escaped] : std::vector<std::pair<std::string, std::string>>{
           {"a\r\nb\tc", "a\\x0D\\x0Ab\tc"},
           {"\x1b[2J\x7f\x01\x1f "s, "\\x1B[2J\\x7F\\x01\\x1F "},
           {"a\0b"s, "a\\x00b"},
           {"Žluťoučký \xc2\x9b \xe8\xf8 \\x41", "Žluťoučký \xc2\x9b \xe8\xf8 \\x41"},
           {"", ""},
       }) {
    SCOPED_TRACE(escaped);
    EXPECT_EQ(EscapeControlBytes(text), escaped);
  }
}

TEST(UntrustedText, QuotedServerTextIsBoundedAndEscaped) {
  EXPECT_EQ(QuotedServerText("550 a\rb"), "550 a\\x0Db");
  EXPECT_EQ(QuotedServerText(std::string(300, 'x')), std::string(300, 'x'));
  EXPECT_EQ(QuotedServerText(std::string(301, 'x')), std::string(300, 'x') + "...");
  // Cut before the letter that would not fit whole; escaping comes after.
  EXPECT_EQ(QuotedServerText(std::string(299, '\r') + "ř!"), [] {
    std::string out;
    for (int i = 0; i < 299; ++i) out += "\\x0D";
    return out + "...";
  }());
  EXPECT_EQ(QuotedServerText(std::string(1000000, 'y')).size(), 303U);
}

}  // namespace
}  // namespace varto
