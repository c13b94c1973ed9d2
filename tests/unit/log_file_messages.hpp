#pragma once
// What a test reads back from a mode log file: the messages without the date
// and time in front of them.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/base/text_lines.hpp"
#include "common/base/utf8_path.hpp"

namespace varto::test {

// None when the file is not there.
inline std::vector<std::string> LogFileMessages(const std::string& path) {
  constexpr std::size_t kTimeWidth = 28;  // "dd.mm.yyyy  hh:nn:ss" and eight spaces
  std::ifstream file(Utf8Path(path), std::ios::binary);
  std::vector<std::string> messages;
  for (const std::string& line :
       SplitLines(std::string(std::istreambuf_iterator<char>(file), {}))) {
    messages.push_back(line.substr(kTimeWidth));
  }
  return messages;
}

}  // namespace varto::test
