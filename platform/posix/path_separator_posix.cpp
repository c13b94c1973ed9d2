/*
 * Defines the separator between path components on POSIX systems.
 */
#include "common/base/path_separator.hpp"

namespace varto {

const char kPathSeparator = '/';

}  // namespace varto
