#pragma once
// Text that came from a server or from files others write, made safe to
// show: it may hold any bytes, broken UTF-8 and terminal control sequences.
#include <cstddef>
#include <string>
#include <string_view>

namespace varto {

// For a terminal or a text file: valid UTF-8 kept; control characters (C0,
// DEL, C1) and bytes that are not UTF-8 become "?".
std::string PrintableText(std::string_view text);

// Control bytes (below 0x20 but TAB, and DEL) as "\xNN", two upper-case
// hex digits; every other byte as it is. Such bytes are never part of a
// UTF-8 or Windows-1250 letter, so either text keeps its letters.
std::string EscapeControlBytes(std::string_view text);

// Its first bytes, at most `maxBytes`, not cutting a UTF-8 letter.
std::string_view LetterPrefix(std::string_view text, std::size_t maxBytes);

// For a status file: PrintableText of it, at most `maxBytes` long, ending in
// "..." (within those bytes) when it was cut.
std::string ShortPrintableText(std::string_view text, std::size_t maxBytes);

// A server's text as an error message or a log line quotes it: its first
// kMaxQuotedServerText bytes (not cutting a UTF-8 letter), then "..." when
// there was more, its control bytes escaped as by EscapeControlBytes.
inline constexpr std::size_t kMaxQuotedServerText = 300;
std::string QuotedServerText(std::string_view text);

// A JSON string literal, quotes included: quote, backslash and control
// characters escaped; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace varto
