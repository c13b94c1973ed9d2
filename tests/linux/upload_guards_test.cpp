// What a neighbour does to the upload folders while the UP cycle works in
// them, against the real vsftpd: a file still being written, a file changed
// while it is staged, a file too new to go, and a folder swapped after the
// listing.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "common/base/text_lines.hpp"
#include "common/cipher/whole_text.hpp"
#include "common/config/setting_names.hpp"
#include "common/files/temp_directory.hpp"
#include "tests/integration/hooked_connector.hpp"
#include "tests/linux/neighbour_fixture.hpp"

namespace varto {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAre;

// The calling thread without one effective capability, for its life.
class WithoutCapability {
 public:
  explicit WithoutCapability(int capability) : capability_(capability) { Set(false); }
  ~WithoutCapability() { Set(true); }
  WithoutCapability(const WithoutCapability&) = delete;
  WithoutCapability& operator=(const WithoutCapability&) = delete;

 private:
  void Set(bool effective) const {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    const auto bit = 1U << (capability_ % 32);
    if (effective) {
      data[capability_ / 32].effective |= bit;
    } else {
      data[capability_ / 32].effective &= ~bit;
    }
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
  }
  int capability_;
};

std::string ErrorText(int code) { return std::error_code(code, std::generic_category()).message(); }

class UploadGuardsServersTest : public test::NeighbourTest {
 protected:
  void SetUp() override {
    NeighbourTest::SetUp();
    std::filesystem::create_directories(OnServer("orders"));
  }
  std::string Source(const std::string& name, const std::string& sub = "Orders") const {
    return uploadRoot_ + "/" + sub + "/" + name;
  }
  std::string Archived(const std::string& name, const std::string& sub = "Orders") const {
    return archive_ + "/" + sub + "/" + name;
  }
  std::string Uploaded(const std::string& path) const {
    return DecryptStringPas(WholeText(ReadFile(OnServer(path))));
  }
  // Runs `step` between the cycle's listing and its first open.
  void BeforeConnecting(std::function<void()> step) {
    connector_ = std::make_unique<test::HookedConnector>(MakeTlsConnector(), std::move(step));
  }
  static void SetModified(const std::string& path, std::chrono::seconds ago) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - ago);
  }
  static void Append(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
  }
};

TEST_F(UploadGuardsServersTest, AFileStillOpenForWritingGoesWholeOnceItsWriterClosedIt) {
  WriteFile(Source("b.xml"), "<b/>\n");
  const int writer = open(Source("a.xml").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "<order>half", 11), 11);

  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_THAT(Names(OnServer("orders")), ElementsAre("b.xml"));
  EXPECT_EQ(ReadFile(Source("a.xml")), "<order>half");
  EXPECT_THAT(CycleLog(kModeUp),
              Contains(L("Chyba v metodě CryptAndUploadFiles:Cannot open file " + Source("a.xml") +
                         ": it is open for writing elsewhere (" + ErrorText(EAGAIN) + ")")));

  ASSERT_EQ(write(writer, " and the rest</order>\n", 22), 22);
  close(writer);
  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_EQ(Uploaded("orders/a.xml"), "<order>half and the rest</order>\r\n");
  EXPECT_EQ(ReadFile(Archived("a.xml")), "<order>half and the rest</order>\n");
  EXPECT_FALSE(Exists(Source("a.xml")));
  EXPECT_THAT(sink_.Reports(), IsEmpty());
}

// Without CAP_LEASE, on another account's files the kernel cannot tell: the
// log says so once, and the files still go, guarded by the change check.
TEST_F(UploadGuardsServersTest, WithoutALeaseTheLogSaysSoOnceAndTheFilesStillGo) {
  for (const char* name : {"a.xml", "b.txt"}) {
    WriteFile(Source(name), "<order/>\n");
    ASSERT_EQ(chown(Source(name).c_str(), 65534, 65534), 0);
  }
  bool clean = false;
  {
    const WithoutCapability noLease(CAP_LEASE);
    clean = RunOnce(true, false);
  }
  EXPECT_TRUE(clean);
  EXPECT_THAT(Names(OnServer("orders")), UnorderedElementsAre("a.xml", "b.txt"));
  const auto log = CycleLog(kModeUp);
  EXPECT_EQ(std::ranges::count_if(log,
                                  [](const std::string& line) {
                                    return line.starts_with("Cannot tell whether another program");
                                  }),
            1);
  EXPECT_THAT(log, Contains(HasSubstr("(no read lease: " + ErrorText(EACCES) + ")")));
}

// The staged copy is a FIFO of the test's: the cycle's writes to it wait for
// the test once the pipe is full, and the test changes the source before it
// reads, exactly while the file is being staged.
TEST_F(UploadGuardsServersTest, AFileChangedWhileItIsStagedIsNotSentThisRun) {
  std::string first;
  while (first.size() < 3 * 1024 * 1024)
    first += "<line>" + std::to_string(first.size()) + "</line>\n";
  WriteFile(Source("a.xml"), first);
  const std::string staged = GetTempDirectory() + "a.xml";
  std::filesystem::remove(staged);
  ASSERT_EQ(mkfifo(staged.c_str(), 0600), 0);
  bool changedWhileStaged = false;
  std::thread neighbour([&] {
    const int fifo = open(staged.c_str(), O_RDONLY | O_CLOEXEC);
    if (fifo < 0) return;
    Append(Source("a.xml"), "<order>second</order>\n");
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fifo, buffer, sizeof buffer)) > 0) changedWhileStaged = true;
    close(fifo);
  });
  const bool clean = RunOnce(true, false);
  // Had the cycle never opened the FIFO, the neighbour would wait for ever.
  const int release = open(staged.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (release >= 0) close(release);
  neighbour.join();

  EXPECT_TRUE(clean);
  EXPECT_TRUE(changedWhileStaged);
  EXPECT_THAT(Names(OnServer("orders")), IsEmpty());
  EXPECT_THAT(CycleLog(kModeUp),
              Contains(L("Chyba v metodě CryptAndUploadFiles:File " + Source("a.xml") +
                         " changed while it was enciphered; it goes at a later run")));
  EXPECT_FALSE(Exists(staged));

  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_TRUE(Uploaded("orders/a.xml") == WholeText(first + "<order>second</order>\n"));
  EXPECT_FALSE(Exists(Source("a.xml")));
}

TEST_F(UploadGuardsServersTest, AFileNewerThanMinFileAgeUpWaitsWithoutALine) {
  Set(setting::kMinFileAgeUp, "600");
  WriteFile(Source("old.xml"), "<old/>\n");
  SetModified(Source("old.xml"), std::chrono::hours(1));
  WriteFile(Source("new.xml"), "<new/>\n");
  // A folder of new files alone is not even connected for.
  WriteFile(Source("y.txt", "Young"), "young\n");
  std::filesystem::create_directories(OnServer("young"));

  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_THAT(Names(OnServer("orders")), ElementsAre("old.xml"));
  EXPECT_THAT(Names(OnServer("young")), IsEmpty());
  EXPECT_TRUE(Exists(Source("new.xml")));
  EXPECT_TRUE(Exists(Source("y.txt", "Young")));
  for (const std::string& line : CycleLog(kModeUp)) {
    EXPECT_THAT(line, Not(HasSubstr("new.xml")));
    EXPECT_THAT(line, Not(HasSubstr("Young")));
  }

  SetModified(Source("new.xml"), std::chrono::seconds(601));
  EXPECT_TRUE(RunOnce(true, false));
  EXPECT_THAT(Names(OnServer("orders")), UnorderedElementsAre("old.xml", "new.xml"));
}

TEST_F(UploadGuardsServersTest, ASubfolderSwappedForALinkAfterTheListingLeadsNowhere) {
  WriteFile(Source("a.xml"), "decoy a");
  WriteFile(Source("b.txt"), "decoy b");
  const std::string secrets = elsewhere_ + "/secrets";
  std::filesystem::create_directories(secrets);
  const std::string report = RootOnlyFile("secrets/a.xml", "root's report");
  RootOnlyFile("secrets/b.txt", "root's note");
  BeforeConnecting([&] {
    std::filesystem::rename(uploadRoot_ + "/Orders", uploadRoot_ + "/Orders.moved");
    std::filesystem::create_directory_symlink(secrets, uploadRoot_ + "/Orders");
  });

  EXPECT_TRUE(RunOnce(true, false));
  // What went is what was listed: the files of the folder that was held.
  EXPECT_EQ(Uploaded("orders/a.xml"), "decoy a\r\n");
  EXPECT_EQ(Uploaded("orders/b.txt"), "decoy b\r\n");
  EXPECT_EQ(ReadFile(report), "root's report");
  EXPECT_THAT(Names(secrets), UnorderedElementsAre("a.xml", "b.txt"));
  EXPECT_THAT(Names(uploadRoot_ + "/Orders.moved"), IsEmpty());
  EXPECT_EQ(ReadFile(Archived("a.xml")), "decoy a");
}

TEST_F(UploadGuardsServersTest, AnArchiveSubfolderSwappedAfterItWasCheckedLeadsNowhere) {
  struct Case {
    const char* name;
    bool byLink;  // else another account's folder renamed into its place
  };
  for (const Case& c : {Case{"a link", true}, Case{"another folder", false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(archive_);
    std::filesystem::create_directories(archive_ + "/Orders");
    const std::string trap = elsewhere_ + "/trap-" + std::to_string(c.byLink);
    std::filesystem::create_directories(trap);
    WriteFile(Source("a.xml"), "<a/>");
    BeforeConnecting([&] {
      std::filesystem::rename(archive_ + "/Orders", archive_ + "/Orders.moved");
      if (c.byLink) {
        std::filesystem::create_directory_symlink(trap, archive_ + "/Orders");
      } else {
        std::filesystem::rename(trap, archive_ + "/Orders");
      }
    });

    EXPECT_TRUE(RunOnce(true, false));
    EXPECT_EQ(Uploaded("orders/a.xml"), "<a/>\r\n");
    EXPECT_EQ(ReadFile(archive_ + "/Orders.moved/a.xml"), "<a/>");
    EXPECT_THAT(Names(c.byLink ? trap : archive_ + "/Orders"), IsEmpty());
    EXPECT_FALSE(Exists(Source("a.xml")));
  }
}

}  // namespace
}  // namespace varto
