#pragma once
// Where the key file is looked for. Defined by crypt/key_location_*.cpp.
#include <string>

namespace varto::crypt {

// The value of VARTOCRPT_KEY, empty when unset.
std::string KeyPathFromEnvironment();

// The directory of the library file, ending in the path separator.
std::string LibraryDirectory();

}  // namespace varto::crypt
