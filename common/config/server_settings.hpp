#pragma once
// The server that a set of settings lines names, read in one place for the
// cycles, the connection check and the setup program's test.
#include <string>
#include <vector>

#include "common/config/settings.hpp"

namespace varto {

// The lines <prefix>Host, Port, User and Pswd, read when it is made, and
// <prefix>CertSha256: the prefix is the mode ("UP", "DOWN") in the service's
// settings and empty in a key file. The password is wiped with the object.
class ServerSettings {
 public:
  ServerSettings(const Settings& lines, std::string prefix);
  ~ServerSettings();
  ServerSettings(const ServerSettings&) = delete;
  ServerSettings& operator=(const ServerSettings&) = delete;

  const std::string& Host() const { return host_; }
  // As written: PortSetting tells the port it names.
  const std::string& PortText() const { return port_; }
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }
  // Read where it is asked for, as it throws SettingsError for a line that is
  // not a fingerprint (certificate_pins.hpp).
  std::vector<std::string> Pins() const;

 private:
  const Settings& lines_;
  std::string prefix_;
  std::string host_;
  std::string port_;
  std::string user_;
  std::string password_;
};

}  // namespace varto
