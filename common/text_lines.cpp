/*
 * Converts between raw text and lines. CR, LF and CR LF each count as one line break on input, a
 * NUL ends the text, and output ends every line with CR LF. Both WholeText forms give the same
 * result, but one hands back its buffer when nothing needs changing.
 */
#include "text_lines.hpp"

namespace varto {
namespace {

// True when WholeText would change nothing: the text is empty, or it ends in CR LF, with no NUL
// and no CR or LF outside such a pair.
bool IsWholeText(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return false;
  for (std::size_t at = text.find_first_of(std::string_view("\r\n\0", 3));
       at != std::string_view::npos; at = text.find_first_of(std::string_view("\r\n\0", 3), at)) {
    // Reading at + 1 stays in range: the text ends in LF, so a CR is never its last character.
    if (text[at] != '\r' || text[at + 1] != '\n') return false;
    at += 2;
  }
  return true;
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // Skips the LF of a CR LF pair: "a\r\n\nb" gives "a", "" and "b".
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The same as joining SplitLines again, without a string per line: files go
// through here whole.
std::string WholeText(std::string_view fileBytes) {
  const std::string_view text = fileBytes.substr(0, fileBytes.find('\0'));
  std::string whole;
  whole.reserve(text.size() + 2);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      whole.append(text.substr(start)).append("\r\n");
      break;
    }
    whole.append(text.substr(start, end - start)).append("\r\n");
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return whole;
}

std::string WholeText(std::string&& fileBytes) {
  if (IsWholeText(fileBytes)) return std::move(fileBytes);
  return WholeText(std::string_view(fileBytes));
}

}  // namespace varto
