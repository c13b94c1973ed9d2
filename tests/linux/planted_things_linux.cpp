/*
 * Supplies Linux ways to occupy a path with something other than one's own regular file: each
 * pairs a function that makes the entry with words saying what is wrong with it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "tests/unit/planted_things.hpp"

namespace varto::test {
namespace {

void Require(bool done, const std::string& what) {
  if (!done) throw std::runtime_error("cannot plant " + what);
}

}  // namespace

std::vector<PlantedThing> PlatformPlantedThings() {
  return {
      {"SymbolicLink",
       [](const std::string& at, const std::string& victim) {
         Require(symlink(victim.c_str(), at.c_str()) == 0, at);
       },
       "it is a link"},
      {"DanglingLink",
       [](const std::string& at, const std::string& victim) {
         // symlink does not look at its target, so a missing one is no error.
         Require(symlink((victim + ".nowhere").c_str(), at.c_str()) == 0, at);
       },
       "it is a link"},
      {"Fifo",
       [](const std::string& at, const std::string&) {
         Require(mkfifo(at.c_str(), 0600) == 0, at);
       },
       "it is not a regular file"},
      // The tests run as root, which may give a file away: to nobody.
      {"AnotherUsersFile",
       [](const std::string& at, const std::string&) {
         // O_EXCL fails on an existing entry; open then gives -1, which close refuses too, so one
         // check covers both calls.
         Require(close(open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)) == 0, at);
         Require(chown(at.c_str(), 65534, 65534) == 0, at);
       },
       "it belongs to another user"},
  };
}

}  // namespace varto::test
