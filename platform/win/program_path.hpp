#pragma once
#include <string>

namespace varto::win {

// The full path of the running program's executable.
std::wstring ProgramPath();

}  // namespace varto::win
