#pragma once
#include <string>
#include <string_view>

namespace varto::crypt {

// Writes the bytes under a temporary name beside the path and renames it
// into place, so the path never holds half a file. With replace false an
// existing file is refused. Owner-only access where the system has it.
// Throws std::runtime_error.
void WriteOutputFile(const std::string& path, std::string_view bytes, bool replace);

}  // namespace varto::crypt
