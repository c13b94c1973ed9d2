#pragma once
#include <string>

namespace varto {

// Moves the file into the directory under its own name or, when that is
// taken, under "name (N).ext"; returns the path it got. Throws
// std::runtime_error when it cannot move it: the file then stays where it is.
std::string MoveIntoArchive(const std::string& source, const std::string& directory,
                            const std::string& name);

}  // namespace varto
