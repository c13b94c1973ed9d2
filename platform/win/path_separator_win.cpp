#include "common/helpers.hpp"

namespace varto {

const char kPathSeparator = '\\';

}  // namespace varto
