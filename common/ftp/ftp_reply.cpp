/*
 * Turns control connection bytes into whole replies and picks values out of them. Feed only
 * appends to a buffer; Next takes complete lines off its front and gathers them in partial_ until
 * the closing line comes, so a reply may arrive in pieces of whatever size. The two parsers at the
 * end work on the text of one reply line and keep no state.
 */
#include "common/ftp/ftp_reply.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/base/untrusted_text.hpp"

namespace varto {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWithCode(std::string_view line) {
  return line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]);
}

// Needs three digits at the front: callers test StartsWithCode first. "227" gives 2 * 100 + 2 * 10
// + 7.
int CodeOf(std::string_view line) {
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// "ddd" or "ddd text": the line that ends a reply with that code.
bool EndsReply(std::string_view line, int code) {
  return StartsWithCode(line) && CodeOf(line) == code && (line.size() == 3 || line[3] == ' ');
}

}  // namespace

std::string FtpReply::Text() const {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += ' ';
    text += line;
    // Only the front is quoted; the rest need not be joined.
    if (text.size() > kMaxQuotedServerText) break;
  }
  return QuotedServerText(text);
}

void FtpReplyReader::Feed(std::string_view bytes) { pending_.append(bytes); }

std::optional<std::string> FtpReplyReader::NextLine() {
  const std::size_t end = pending_.find('\n');
  if (end == std::string::npos) {
    // Checked without a line end too, or a server that never sends one would grow the buffer
    // without bound.
    if (pending_.size() > kMaxLineLength) {
      throw BadReplyError("Reply line longer than " + std::to_string(kMaxLineLength) + " bytes");
    }
    return std::nullopt;
  }
  if (end > kMaxLineLength) {
    throw BadReplyError("Reply line longer than " + std::to_string(kMaxLineLength) + " bytes");
  }
  // Counts the line with its CR and LF, over the lines of the reply so far; Next sets it back to 0
  // when the reply is complete.
  partialBytes_ += end + 1;
  if (partialBytes_ > kMaxReplyBytes) {
    throw BadReplyError("Reply longer than " + std::to_string(kMaxReplyBytes) + " bytes");
  }
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<FtpReply> FtpReplyReader::Next() {
  while (auto line = NextLine()) {
    if (partial_.lines.empty()) {
      // Only a reply's first line must carry a code. Later lines are free text until one repeats
      // the code: "211-Features", " SIZE", "211 End" is one reply of three lines.
      if (!StartsWithCode(*line) || (line->size() > 3 && (*line)[3] != ' ' && (*line)[3] != '-')) {
        throw BadReplyError("Invalid reply from server: " + QuotedServerText(*line));
      }
      partial_.code = CodeOf(*line);
    }
    partial_.lines.push_back(std::move(*line));
    const std::string& last = partial_.lines.back();
    const bool single = partial_.lines.size() == 1 && (last.size() == 3 || last[3] == ' ');
    if (single || (partial_.lines.size() > 1 && EndsReply(last, partial_.code))) {
      partialBytes_ = 0;
      // Leaves partial_ empty, which is how the next call knows that a new reply begins. Lines
      // already buffered after this one wait for that call.
      return std::exchange(partial_, FtpReply{});
    }
  }
  return std::nullopt;
}

std::optional<std::uint16_t> ParsePasvPort(std::string_view reply) {
  // Past the code: a run of exactly six comma-separated numbers.
  for (std::size_t start = 3; start < reply.size(); ++start) {
    // A run starts at a digit that follows neither a digit nor a comma, so the tail of a longer
    // list is not taken for six numbers.
    if (!IsDigit(reply[start]) || IsDigit(reply[start - 1]) || reply[start - 1] == ',') continue;
    std::array<unsigned, 6> numbers{};
    std::size_t at = start;
    std::size_t count = 0;
    while (count < numbers.size()) {
      unsigned value = 0;
      std::size_t digits = 0;
      // A fourth digit is read only to be refused below; stopping there also keeps the value from
      // overflowing.
      while (at < reply.size() && IsDigit(reply[at]) && digits < 4) {
        value = value * 10 + static_cast<unsigned>(reply[at] - '0');
        ++at;
        ++digits;
      }
      if (digits == 0 || digits > 3 || value > 255) break;
      numbers[count++] = value;
      if (count < numbers.size()) {
        if (at >= reply.size() || reply[at] != ',') break;
        ++at;
      }
    }
    if (count == numbers.size() &&
        (at == reply.size() || (!IsDigit(reply[at]) && reply[at] != ','))) {
      // High byte first: a reply ending in 195,80 gives 195 * 256 + 80 = 50000.
      const unsigned port = numbers[4] * 256 + numbers[5];
      if (port == 0) return std::nullopt;
      return static_cast<std::uint16_t>(port);
    }
  }
  return std::nullopt;
}

std::string ParsePwdDirectory(std::string_view reply) {
  const std::size_t open = reply.find('"');
  if (open != std::string_view::npos) {
    const std::size_t close = reply.find('"', open + 1);
    if (close != std::string_view::npos) {
      return std::string(reply.substr(open + 1, close - open - 1));
    }
  }
  // Without quotes, "257 /up ok" gives "/up". The min keeps substr from throwing on a reply
  // shorter than four characters, which gives an empty name.
  std::string_view rest = reply.substr(std::min<std::size_t>(4, reply.size()));
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return std::string(rest.substr(0, rest.find(' ')));
}

}  // namespace varto
