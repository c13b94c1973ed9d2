#pragma once
// The DOWN cycle against the scripted server, for listings no real server
// gives: the cycle logs in as "user" and is answered by the script.
#include <string>

#include "common/config/setting_names.hpp"
#include "tests/integration/scripted_server.hpp"
#include "tests/integration/transfer_fixture.hpp"

namespace varto::test {

class DownloadScriptedFixture : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    Set(setting::kDownPort, std::to_string(server_.FtpsPort()));
    Set(setting::kDownUser, "user");
    Set(setting::kDownPswd, "secret");
  }
  // Login, PBSZ/PROT, then NLST answered with the listing.
  static std::string Listing(const std::string& escapedLines) {
    return ListingBy("data " + escapedLines);
  }
  // The same with the listing's data action and the FEAT reply's lines.
  static std::string ListingBy(const std::string& dataAction,
                               const std::string& features = "send 502 no\n") {
    return "send 220 ready\nexpect USER user\nsend 331 password\nexpect PASS secret\n"
           "send 230 in\nexpect FEAT\n" +
           features +
           "expect PBSZ\nsend 200 ok\n"
           "expect PROT P\nsend 200 ok\nexpect TYPE A\nsend 200 ok\nexpect PASV\npasv\n"
           "expect NLST\nsend 150 here\n" +
           dataAction + "\nsend 226 done\n";
  }
  ScriptedServer server_ = ScriptedServer::FromEnvironmentFile();
};

}  // namespace varto::test
