#pragma once
// Defined by platform/*/local_file_name_*.cpp.
#include <string_view>

namespace varto {

// True when the local file system keeps a file of this name as that very
// file. Windows does not for a device name (CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, CONIN$, CONOUT$, with any extension), a name that ends in a dot or
// a blank, or one holding <>:"/\|?* or a control character; Linux stores any
// name without "/" and NUL.
bool IsStorableFileName(std::string_view name);

}  // namespace varto
