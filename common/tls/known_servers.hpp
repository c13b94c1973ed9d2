#pragma once
// The servers trusted on first use: the file "known-servers" in the state
// folder, one line per host and port, "host:port <SHA-256> D.M.YYYY" (the
// fingerprint as 64 lowercase hexadecimal digits, the date the certificate
// was first trusted). Only the service and its administrator write it.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace varto {

struct KnownServer {
  std::string sha256;
  std::string since;  // D.M.YYYY
  friend bool operator==(const KnownServer&, const KnownServer&) = default;
};

// The file cannot be read or is not what we write. Nothing in it is relied
// on then: an empty list would trust any certificate anew.
class KnownServersError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "host:port", the host in lower case: a line's name for a server.
std::string KnownServerName(const std::string& host, std::uint16_t port);

// The file of the state folder.
std::string KnownServersPath(const std::string& stateDir);

// Every line by its server's name; none when there is no file. Throws
// KnownServersError "Malformed known-servers file <path>: line <n>" (or
// "Cannot read known-servers file <path>: <why>").
std::map<std::string, KnownServer> ReadKnownServers(const std::string& stateDir);

// Remembers `server` for `name` in place of any earlier certificate: the
// folder made owner-only when missing, the file written whole, owner-only,
// under a temporary name and renamed over the old one. Throws
// KnownServersError for a file that cannot be read, std::runtime_error for
// one that cannot be written.
void RememberServer(const std::string& stateDir, const std::string& name,
                    const KnownServer& server);

}  // namespace varto
