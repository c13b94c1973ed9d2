#include "common/files/temp_directory.hpp"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "common/files/local_files.hpp"
#include "common/files/temp_directory_parts.hpp"

namespace varto {
namespace {

// What the process found of its temporary directories, for its life.
struct TempState {
  std::string usual;               // the usual private path it stands for
  std::string fresh;               // used in its place; empty while the usual one serves
  std::string swept;               // the private directory cleared of ended processes' folders
  std::vector<std::string> notes;  // not yet told
};

std::mutex stateMutex;
TempState state;

// Another owner's name must not stop every transfer: a fresh one takes its
// place.
void Replace(const std::string& refused, const std::string& why) {
  std::string fresh;
  try {
    fresh = MakeFreshPrivateDirectory(state.usual);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("Cannot use temporary directory " + refused + ": " + why +
                             "; nor a new one: " + error.what());
  }
  state.notes.push_back("Temporary directory " + refused + " cannot be used (" + why + "), using " +
                        fresh + " instead");
  state.fresh = std::move(fresh);
}

// The usual private directory, or the fresh one in its place.
std::string PrivateDirectory() {
  if (state.fresh.empty()) {
    const std::string why = ClaimPrivateDirectory(state.usual);
    if (why.empty()) return state.usual;
    Replace(state.usual, why);
  } else if (const std::string why = ClaimPrivateDirectory(state.fresh); !why.empty()) {
    Replace(state.fresh, why);
  }
  return state.fresh;
}

// A folder of a process is named by its id in decimal, as we write it.
std::optional<std::uint32_t> ProcessIdOf(const std::string& name) {
  std::uint32_t id = 0;
  const char* const end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data(), end, id);
  if (error != std::errc() || stop != end || std::to_string(id) != name) return std::nullopt;
  return id;
}

std::vector<std::string> EntryNames(const std::string& directory, std::error_code& error) {
  std::vector<std::string> names;
  std::filesystem::directory_iterator entry(Utf8Path(directory), error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    names.push_back(Utf8Text(entry->path().filename()));
  }
  return names;
}

// Removes the entry and, when it is a real directory, all in it; a link is
// removed itself and never followed. The first failure is kept in `failure`.
void RemoveTree(const std::string& path, std::string& failure) {
  std::error_code error;
  if (!IsLink(path) && std::filesystem::is_directory(Utf8Path(path), error)) {
    for (const std::string& name : EntryNames(path, error)) {
      std::string child = path;
      child += kPathSeparator;
      child += name;
      RemoveTree(child, failure);
    }
  }
  error.clear();
  std::filesystem::remove(Utf8Path(path), error);
  // Another process of ours may have cleared it first.
  if (error && error != std::errc::no_such_file_or_directory && failure.empty()) {
    failure = error.message();
  }
}

// A process killed before it could clear its folder leaves it: the folders
// of processes that no longer run go, and one named by our own id is from
// such a process too.
void RemoveEndedProcessesFolders(const std::string& directory) {
  std::error_code error;
  const std::vector<std::string> names = EntryNames(directory, error);
  if (error) {
    state.notes.push_back("Cannot list temporary directory " + directory + ": " + error.message());
  }
  for (const std::string& name : names) {
    const auto id = ProcessIdOf(name);
    if (!id || (*id != CurrentProcessId() && ProcessIsAlive(*id))) continue;
    std::string folder = directory;
    folder += kPathSeparator;
    folder += name;
    std::string failure;
    RemoveTree(folder, failure);
    if (!failure.empty()) {
      std::string text = "Cannot remove temporary directory " + folder;
      text += " of an ended process: ";
      text += failure;
      state.notes.push_back(std::move(text));
    }
  }
}

}  // namespace

std::string GetTempDirectory(const TempDirectoryNote& note) {
  const std::string usual = UsualTempDirectory();
  const std::lock_guard lock(stateMutex);
  if (state.usual != usual) state = TempState{usual, {}, {}, {}};
  const std::string directory = PrivateDirectory();
  if (state.swept != directory) {
    RemoveEndedProcessesFolders(directory);
    state.swept = directory;
  }
  const std::string own = directory + kPathSeparator + std::to_string(CurrentProcessId());
  if (const std::string why = ClaimPrivateDirectory(own); !why.empty()) {
    throw std::runtime_error("Cannot use temporary directory " + own + ": " + why);
  }
  if (note) {
    for (const std::string& text : state.notes) note(text);
    state.notes.clear();
  }
  return own + kPathSeparator;
}

}  // namespace varto
