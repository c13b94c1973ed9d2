#pragma once
// Pinned server certificates: key-file lines "CertSha256=<64 hex digits>",
// the SHA-256 of the certificate's DER bytes, in any letter case and with
// colons where the administrator likes them (openssl prints "AB:CD:...").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config/settings.hpp"

namespace varto {

// The fingerprint as 64 lowercase hex digits; none when the text is not one.
std::optional<std::string> PinnedFingerprint(std::string_view text);

// Every line named `name` (a key file's "CertSha256", or the mode's prefix
// and "CertSha256" in the settings) as a fingerprint. Throws SettingsError
// "Invalid CertSha256 line: not 64 hexadecimal digits" for a line that is not
// one: a pin the administrator meant must never turn silently into none.
std::vector<std::string> CertificatePins(const Settings& lines, std::string_view name);

}  // namespace varto
