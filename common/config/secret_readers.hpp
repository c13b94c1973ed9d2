#pragma once
// Who may read or change a secret. Defined by platform/*/secret_readers_*.cpp.
#include <string>

namespace varto {

// Who besides the service's own account and the system's administrators
// (root on Linux; SYSTEM and Administrators on Windows) may read the file,
// write it, or put another in its place: a foreign owner of the file or of
// a folder above it, a group with a member other than the service (by its
// list or as the primary group), a right to read or write the file, a right
// to replace entries of a folder above it. Empty when nobody, else a short
// text naming them. Throws
// std::runtime_error naming the path when its rights cannot be read.
std::string OtherReaders(const std::string& path);

}  // namespace varto
