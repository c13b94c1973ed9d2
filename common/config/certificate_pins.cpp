/*
 * Reads SHA-256 fingerprints from settings lines into one spelling, 64 lowercase digits without
 * colons, so that equal pins are equal texts. A single malformed line fails the whole list.
 */
#include "common/config/certificate_pins.hpp"

#include "common/base/text_case.hpp"
#include "common/config/config_key.hpp"

namespace varto {

std::optional<std::string> PinnedFingerprint(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c == ':') continue;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    // A 65th digit stops the scan here; too few digits are caught after the loop.
    if (!hex || digits.size() == 64) return std::nullopt;
    digits += c;
  }
  if (digits.size() != 64) return std::nullopt;
  return LowerCaseLatin(digits);
}

std::vector<std::string> CertificatePins(const Settings& lines, std::string_view name) {
  std::vector<std::string> pins;
  for (const std::string& value : GetAllSettings(lines, name)) {
    auto pin = PinnedFingerprint(value);
    if (!pin) throw SettingsError("Invalid CertSha256 line: not 64 hexadecimal digits");
    pins.push_back(std::move(*pin));
  }
  return pins;
}

}  // namespace varto
