#pragma once
// The test servers' certificates as a run that trusted them on first use
// remembers them (servers.env's KNOWN_SERVERS): a test whose subject is not
// the trust gives its state folder this copy, and its logs are the cycles'
// own.
#include <filesystem>
#include <string>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "tests/integration/scripted_server.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto::test {

inline void RememberTestServers(const std::string& stateDir) {
  std::filesystem::create_directories(Utf8Path(stateDir));
  std::filesystem::copy_file(Utf8Path(HostPath(ReadServersEnv().at("KNOWN_SERVERS"))),
                             Utf8Path(stateDir + kPathSeparator + "known-servers"),
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace varto::test
