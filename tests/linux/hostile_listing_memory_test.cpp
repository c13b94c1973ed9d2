// A server that sends a listing of 100 MiB without a line end: the listing
// fails and the client's memory does not grow with what the server sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/ftps_client.hpp"
#include "tests/integration/scripted_server.hpp"

namespace varto {
namespace {

class QuietObserver final : public TlsObserver {
 public:
  void OnCertificate(const Certificate&, const std::vector<Certificate>&) override {}
  void OnTlsError(int, bool, bool) override {}
};

// The process's peak resident memory in KiB (VmHWM).
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  ADD_FAILURE() << "no VmHWM in /proc/self/status";
  return 0;
}

TEST(HostileListingScriptedTest, EndlessLineFailsWithinBoundedMemory) {
  // The peak so far is of no interest: it starts again from the present.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = PeakResidentKiB();

  test::ScriptedServer server = test::ScriptedServer::FromEnvironmentFile();
  server.Load(
      "send 220 ready\nexpect USER\nsend 230 in\nexpect FEAT\nsend 502 no\n"
      "expect TYPE A\nsend 200 ok\nexpect PASV\npasv\nexpect NLST\nsend 150 here\n"
      "data-endless 104857600\nsend 226 done\n");
  std::string error;
  std::size_t lines = 0;
  {
    const std::unique_ptr<TlsConnector> connector = MakeTlsConnector();
    QuietObserver observer;
    FtpsClient client(*connector, observer, [&](const std::string&) { ++lines; });
    try {
      client.Open("127.0.0.1", server.FtpsPort());
      client.Login("user", "secret");
      client.ListNames();
    } catch (const std::exception& caught) {
      error = caught.what();
    }
  }
  const std::vector<std::string> transcript = server.Transcript(std::chrono::seconds(60));

  EXPECT_EQ(error, "Listing line longer than 8192 bytes");
  EXPECT_EQ(lines, 0U);
  EXPECT_THAT(transcript, testing::Contains("NLST"));
  const long grown = PeakResidentKiB() - before;
  RecordProperty("PeakGrowthKiB", std::to_string(grown));
  EXPECT_LT(grown, 32 * 1024) << "peak resident memory grew by " << grown << " KiB";
}

}  // namespace
}  // namespace varto
