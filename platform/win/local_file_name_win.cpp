#include <array>

#include "common/base/text_case.hpp"
#include "common/files/local_file_name.hpp"

namespace varto {
namespace {

// Windows opens the device instead of the file for these names, also with an
// extension and with blanks before it ("nul .txt").
bool IsDeviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                        "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kDevices) {
    if (SameTextAscii(base, device)) return true;
  }
  if (base.size() != 4 || base[3] < '0' || base[3] > '9') return false;
  return SameTextAscii(base.substr(0, 3), "COM") || SameTextAscii(base.substr(0, 3), "LPT");
}

}  // namespace

bool IsStorableFileName(std::string_view name) {
  // Windows drops a trailing dot or blank: the file would get another name.
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return !IsDeviceName(name);
}

}  // namespace varto
