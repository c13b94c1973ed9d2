#pragma once
// The whole-text rule of the cipher calls.
#include <string>
#include <string_view>

namespace varto {

// The whole-text form of a file's bytes: loaded as lines and joined again,
// as the cipher calls are given and give back whole files.
std::string WholeText(std::string_view fileBytes);

}  // namespace varto
