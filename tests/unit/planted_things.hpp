#pragma once
// What another account may plant under a name the service writes, as far as
// the platform under test can make it: a folder and a hard link everywhere,
// and what only the platform makes (PlatformPlantedThings).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/base/utf8_path.hpp"

namespace varto::test {

struct PlantedThing {
  const char* name;
  // Plants it at `at`; `victim` is a file outside the folder that a link
  // may point to.
  std::function<void(const std::string& at, const std::string& victim)> plant;
  // Why a log file there is refused.
  std::string reason;
};

// Defined beside the platform's own tests.
std::vector<PlantedThing> PlatformPlantedThings();

inline std::vector<PlantedThing> PlantableThings() {
  std::vector<PlantedThing> things = {
      {"Folder",
       [](const std::string& at, const std::string&) {
         std::filesystem::create_directory(Utf8Path(at));
       },
       "it is not a regular file"},
      {"HardLink",
       [](const std::string& at, const std::string& victim) {
         std::filesystem::create_hard_link(Utf8Path(victim), Utf8Path(at));
       },
       "it has 2 links"},
  };
  for (PlantedThing& thing : PlatformPlantedThings()) things.push_back(std::move(thing));
  return things;
}

}  // namespace varto::test
