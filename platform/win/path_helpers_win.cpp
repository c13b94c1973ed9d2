/*
 * Sets the backslash as the path separator on Windows.
 */
#include "common/base/path_helpers.hpp"

namespace varto {

const char kPathSeparator = '\\';

}  // namespace varto
