#include "common/temp_directory.hpp"

#include <mutex>
#include <stdexcept>
#include <string>

#include "common/path_separator.hpp"
#include "common/temp_directory_parts.hpp"

namespace varto {
namespace {

// The fresh directory used in place of the usual one, for the process's life.
struct Replacement {
  std::string usual;  // the usual path it stands for
  std::string fresh;  // empty while the usual one serves
  std::string note;   // not yet told
};

std::mutex replacementMutex;
Replacement replacement;

// Another owner's name must not stop every transfer: a fresh one takes its
// place.
void Replace(const std::string& refused, const std::string& why) {
  std::string fresh;
  try {
    fresh = MakeFreshPrivateDirectory(replacement.usual);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("Cannot use temporary directory " + refused + ": " + why +
                             "; nor a new one: " + error.what());
  }
  replacement.note = "Temporary directory " + refused + " cannot be used (" + why + "), using " +
                     fresh + " instead";
  replacement.fresh = std::move(fresh);
}

}  // namespace

std::string GetTempDirectory(const TempDirectoryNote& note) {
  const std::string usual = UsualTempDirectory();
  const std::lock_guard lock(replacementMutex);
  if (replacement.usual != usual) replacement = Replacement{usual, {}, {}};
  if (replacement.fresh.empty()) {
    const std::string why = ClaimPrivateDirectory(usual);
    if (why.empty()) return usual + kPathSeparator;
    Replace(usual, why);
  } else if (const std::string why = ClaimPrivateDirectory(replacement.fresh); !why.empty()) {
    Replace(replacement.fresh, why);
  }
  if (note && !replacement.note.empty()) {
    note(replacement.note);
    replacement.note.clear();
  }
  return replacement.fresh + kPathSeparator;
}

}  // namespace varto
