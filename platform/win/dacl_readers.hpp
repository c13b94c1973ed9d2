#pragma once
#include <windows.h>

#include <string>

namespace varto::win {

// Who an object's access list lets read it besides SYSTEM, Administrators and
// the account this process runs as: their names, empty when nobody. A missing
// list lets everyone in. `readRights` are the object's rights that read its
// content (FILE_READ_DATA, KEY_QUERY_VALUE); the generic ones count too.
std::string OtherReaders(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK readRights);

}  // namespace varto::win
