// Servers that send far more than anyone needs: a listing line without end,
// one reply of 80 MB, a listing of 100 MiB of long names, a file past the
// size it announced. Memory does not grow with what they send, the log stays
// small and the run ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/base/utf8_path.hpp"
#include "common/files/temp_directory.hpp"
#include "common/ftp/ftps_client.hpp"
#include "tests/integration/download_scripted_fixture.hpp"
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

// The peak so far is of no interest: it starts again from the present.
long ResetPeakResidentKiB() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return PeakResidentKiB();
}

constexpr long kMemoryBoundKiB = 64 * 1024;
#ifdef __SANITIZE_ADDRESS__
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

TEST(HostileListingScriptedTest, EndlessLineFailsWithinBoundedMemory) {
  const long before = ResetPeakResidentKiB();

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
    FtpsClient client(*connector, observer);
    try {
      client.Open("127.0.0.1", server.FtpsPort());
      client.Login("user", "secret");
      client.ReadListing([&](const std::string&) { ++lines; });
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

class HostileServerCycleScriptedTest : public test::DownloadScriptedFixture {
 protected:
  std::uintmax_t LogBytes() const {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(logs_))) {
      bytes += entry.file_size();
    }
    return bytes;
  }
};

TEST_F(HostileServerCycleScriptedTest, TheRunEndsWithinBoundedMemoryAndASmallLog) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> lines;  // in the DOWN log, in this order
    std::vector<std::string> transcript;
  };
  const std::vector<std::string> login = {"USER user", "PASS secret", "FEAT", "PBSZ 0",
                                          "PROT P",    "TYPE A",      "PASV", "NLST"};
  const auto after = [&](std::vector<std::string> more) {
    more.insert(more.begin(), login.begin(), login.end());
    return more;
  };
  constexpr std::uint64_t kNames = 350000;  // of 302 bytes: 100.8 MiB
  const std::string retr =
      "expect TYPE I\nsend 200 ok\nexpect PASV\npasv\nexpect SIZE a.xml\nsend 213 1000000\n"
      "expect RETR a.xml\nsend 150 here\ndata-fill 104857600\nsend 226 done\n";
  const Case cases[] = {
      {"OneReplyOf80MB",
       "send-lines 10000 220-" + std::string(8000, 'x') + "\n",
       {"Chyba protokolu FTP v metodě ConnectFTP:Reply longer than 65536 bytes",
        "Chyba při kontrole v módu DOWN:Reply longer than 65536 bytes"},
       {"CLOSED"}},
      {"ListingOf100MiBOfLongNames",
       ListingBy("data-long-names " + std::to_string(kNames) + " 300"),
       {"        Directory contents retrieved",
        "        Listing cut after 13888 names: " + std::to_string((kNames - 13888) * 302) +
            " bytes left unread for a later run",
        "Chyba v metodě DownloadDirectory:Invalid file name \"name-0-" + std::string(293, 'x') +
            "\"",
        "Chyba v metodě DownloadDirectory:Invalid file name \"name-99-" + std::string(292, 'x') +
            "\"",
        "Chyba v metodě DownloadDirectory:Invalid file names: 13888 in all, 13788 of them not "
        "logged",
        "        Connection closed"},
       login},
      {"FileOf100MiBPastItsSize",
       ListingBy("data a.xml\\r\\n", "send 211-Features:\nsend  SIZE\nsend 211 End\n") + retr,
       {"        Receiving file a.xml",
        "Chyba v metodě DownloadDirectory:File a.xml longer than the 1000000 bytes SIZE "
        "announced",
        "        Connection closed"},
       after({"TYPE I", "PASV", "SIZE a.xml", "RETR a.xml",
              "DATA-FAILED client closed while receiving"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Utf8Path(logs_));
    std::filesystem::create_directories(Utf8Path(logs_));
    server_.Load(c.script);
    const long before = ResetPeakResidentKiB();
    EXPECT_TRUE(RunOnce(false, true));
    const long grown = PeakResidentKiB() - before;
    const auto transcript = server_.Transcript(std::chrono::seconds(60));

    RecordProperty(std::string(c.name) + "PeakGrowthKiB", std::to_string(grown));
    // AddressSanitizer keeps freed memory in its quarantine: there the peak
    // says nothing of ours.
    if (!kUnderAddressSanitizer) {
      EXPECT_LT(grown, kMemoryBoundKiB) << "peak resident memory grew by " << grown << " KiB";
    }
    EXPECT_LT(LogBytes(), 64U * 1024) << "log of " << LogBytes() << " bytes";
    const auto log = CycleLog(kModeDown);
    // The lines in their order: each after the one before.
    auto at = log.begin();
    for (const std::string& line : c.lines) {
      at = std::find(at, log.end(), L(line));
      EXPECT_NE(at, log.end()) << line;
    }
    // No DELE: the file stays on the server, and nothing of it is kept here.
    EXPECT_THAT(transcript, testing::ElementsAreArray(c.transcript));
    EXPECT_THAT(Names(targetDir_), testing::IsEmpty());
    EXPECT_FALSE(Exists(GetTempDirectory() + "a.xml"));
  }
}

}  // namespace
}  // namespace varto
