/*
 * Finds the key path in the environment and the directory this code was loaded from.
 */
#include <dlfcn.h>

#include <cstdlib>

#include "crypt/key_location.hpp"

namespace varto::crypt {

std::string KeyPathFromEnvironment() {
  const char* value = std::getenv("VARTOCRPT_KEY");
  return value != nullptr ? value : "";
}

std::string LibraryDirectory() {
  Dl_info info{};
  // Looking up an address inside this code names the module holding it, which need not be the main
  // program.
  if (dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info) == 0 || info.dli_fname == nullptr) {
    return "./";
  }
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace varto::crypt
