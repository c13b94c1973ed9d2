#include "common/path_separator.hpp"

namespace varto {

const char kPathSeparator = '/';

}  // namespace varto
