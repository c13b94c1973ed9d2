#include "common/files/local_file_name.hpp"

namespace varto {

// Every byte but "/" and NUL is a name character here.
bool IsStorableFileName(std::string_view name) {
  return name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace varto
