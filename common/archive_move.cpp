#include "common/archive_move.hpp"

#include <stdexcept>

#include "common/cycle_files.hpp"
#include "common/local_files.hpp"
#include "common/path_separator.hpp"

namespace varto {
namespace {

// "a.xml", "a (1).xml", "a (2).xml", ...
std::string NumberedName(const std::string& name, int number) {
  if (number == 0) return name;
  const std::string extension = FileExtension(name);
  return name.substr(0, name.size() - extension.size()) + " (" + std::to_string(number) + ")" +
         extension;
}

}  // namespace

std::string MoveIntoArchive(const std::string& source, const std::string& directory,
                            const std::string& name) {
  constexpr int kMaxNumber = 9999;
  for (int number = 0; number <= kMaxNumber; ++number) {
    std::string target = directory + kPathSeparator + NumberedName(name, number);
    if (MoveFileNoReplace(source, target) == MoveResult::Moved) return target;
  }
  throw std::runtime_error("Cannot move file " + source + " into " + directory +
                           ": every archive name is taken");
}

}  // namespace varto
