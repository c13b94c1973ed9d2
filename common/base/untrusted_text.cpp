/*
 * Rewrites text of unknown content for display, logs and JSON. PrintableText and JsonString walk
 * it by decoded UTF-8 sequence and differ only in what they put in place of controls and broken
 * bytes. EscapeControlBytes works byte by byte instead, so it needs no valid UTF-8. The shortening
 * functions cut with LetterPrefix, so that a cut does not split a letter.
 */
#include "common/base/untrusted_text.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace varto {
namespace {

// The length of the well-formed UTF-8 sequence at the front (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF) and its code point;
// none for a byte that starts no such sequence.
struct Sequence {
  std::size_t length;
  std::uint32_t codePoint;
};

// The text must not be empty, as its first byte is read at once; ForEachSequence checks that
// before each call.
std::optional<Sequence> DecodeFront(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return Sequence{1, first};
  std::size_t length = 0;
  std::uint32_t codePoint = 0;
  // The smallest code point that needs this length. C1 81 decodes to 0x41, below 0x80, and is
  // refused as an overlong "A".
  std::uint32_t lowest = 0;
  if ((first & 0xE0) == 0xC0) {
    length = 2;
    codePoint = first & 0x1Fu;
    lowest = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    codePoint = first & 0x0Fu;
    lowest = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    codePoint = first & 0x07u;
    lowest = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text counts as broken, and the loop below stays within
  // the text.
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
  }
  if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return std::nullopt;
  }
  return Sequence{length, codePoint};
}

bool IsControl(std::uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// Calls `take` with each well-formed sequence and its code point, and with
// an empty view for each byte that starts none.
template <typename Take>
void ForEachSequence(std::string_view text, Take take) {
  while (!text.empty()) {
    if (const auto sequence = DecodeFront(text)) {
      take(text.substr(0, sequence->length), sequence->codePoint);
      text.remove_prefix(sequence->length);
    } else {
      take(std::string_view(), 0);
      // Only one byte is skipped, so a good letter right after a broken lead byte is still found:
      // C3 41 gives one empty view, then "A".
      text.remove_prefix(1);
    }
  }
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachSequence(text, [&](std::string_view sequence, std::uint32_t codePoint) {
    if (sequence.empty() || IsControl(codePoint)) {
      out += '?';
    } else {
      out += sequence;
    }
  });
  return out;
}

std::string EscapeControlBytes(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Compared as unsigned, or bytes from 0x80 up could be negative and pass for control bytes.
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      out += c;
    }
  }
  return out;
}

// text[cut] is the first byte left out; while it is a continuation byte, the cut lies inside a
// letter. With C3 A9 and maxBytes 1, it is A9, so the cut moves to 0. The limit of three steps
// keeps a long run of stray continuation bytes from eating the whole prefix.
std::string_view LetterPrefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t cut = maxBytes;
  // Back to the first byte of a letter, at most a sequence's length.
  for (std::size_t back = 0;
       back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) {
    --cut;
  }
  return text.substr(0, cut);
}

std::string ShortPrintableText(std::string_view text, std::size_t maxBytes) {
  constexpr std::string_view kCut = "...";
  std::string printable = PrintableText(text);
  if (printable.size() <= maxBytes) return printable;
  const std::size_t room = maxBytes > kCut.size() ? maxBytes - kCut.size() : 0;
  // The dots are cut as well when the limit is below three: maxBytes 2 gives "..".
  return std::string(LetterPrefix(printable, room)) + std::string(kCut.substr(0, maxBytes));
}

std::string QuotedServerText(std::string_view text) {
  if (text.size() <= kMaxQuotedServerText) return EscapeControlBytes(text);
  // Cut before escaping, so the limit counts the server's bytes; the result can be longer, as one
  // control byte becomes four characters.
  return EscapeControlBytes(LetterPrefix(text, kMaxQuotedServerText)) + "...";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  ForEachSequence(text, [&](std::string_view sequence, std::uint32_t codePoint) {
    if (sequence.empty()) {
      out += "\\ufffd";
    } else if (codePoint == '"') {
      out += "\\\"";
    } else if (codePoint == '\\') {
      out += "\\\\";
    } else if (IsControl(codePoint)) {
      char escaped[8];
      // Control code points end at 0x9F, so four digits are enough and the six characters with
      // their NUL fit the buffer.
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(codePoint));
      out += escaped;
    } else {
      out += sequence;
    }
  });
  return out + "\"";
}

}  // namespace varto
