#pragma once
// Who may read a secret. Defined by platform/*/secret_readers_*.cpp.
#include <string>

namespace varto {

// Who besides the service's own account and the system's administrators
// (root on Linux; SYSTEM and Administrators on Windows) may read the file:
// empty when nobody, else a short text naming them. Throws
// std::runtime_error naming the path when its rights cannot be read.
std::string OtherReaders(const std::string& path);

}  // namespace varto
