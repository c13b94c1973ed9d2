#pragma once
#include <string>

#include "common/files/held_directory.hpp"

namespace varto {

// Moves the file `name` of `from` into `archive` under its own name or, when
// that is taken, under "name (N).ext"; returns the path it got. Throws
// std::runtime_error when it cannot move it: the file then stays where it is.
std::string MoveIntoArchive(const HeldDirectory& from, const std::string& name,
                            const HeldDirectory& archive);

}  // namespace varto
