/*
 * Reads one server's lines at construction and keeps copies, except for the pins, which are looked
 * up on each call. The settings are held by reference and must therefore outlive the object.
 */
#include "common/config/server_settings.hpp"

#include <utility>

#include "common/base/secure_wipe.hpp"
#include "common/config/certificate_pins.hpp"
#include "common/config/setting_names.hpp"

namespace varto {

// Members are initialised in declaration order, so lines_ and prefix_ must stay declared before
// the fields read through them.
ServerSettings::ServerSettings(const Settings& lines, std::string prefix)
    : lines_(lines),
      prefix_(std::move(prefix)),
      host_(GetSetting(lines_, prefix_ + setting::kHost)),
      port_(GetSetting(lines_, prefix_ + setting::kPort)),
      user_(GetSetting(lines_, prefix_ + setting::kUser)),
      password_(GetSetting(lines_, prefix_ + setting::kPswd)) {}

ServerSettings::~ServerSettings() { SecureWipe(password_); }

std::vector<std::string> ServerSettings::Pins() const {
  return CertificatePins(lines_, prefix_ + setting::kCertSha256);
}

}  // namespace varto
