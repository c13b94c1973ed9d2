// kill_runner: runs a command and sends it SIGKILL at a chosen moment, for
// the kill test. A shell's sleep and kill cost milliseconds; this wakes at
// the moment itself.
//
//   kill_runner --after-us N -- COMMAND...
//       kills N microseconds after the start
//   kill_runner --created DIR... --after-us N -- COMMAND...
//       kills N microseconds after the first entry appears in one of the DIRs
//
// Prints "killed" when the kill found the command running, else "exit S"
// (or "signal S"); its own exit status is 0 then, 2 on a usage or system
// error.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "kill_runner: %s: %s\n", what, std::strerror(errno));
  std::exit(2);
}

[[noreturn]] void Usage() {
  std::fputs("usage: kill_runner [--created DIR]... --after-us N -- COMMAND...\n", stderr);
  std::exit(2);
}

// Waits until the deadline or the child's end; true when the child ended.
bool WaitUntil(int pidfd, SteadyClock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    pollfd child{pidfd, POLLIN, 0};
    // poll counts in milliseconds: the last part goes to a precise sleep.
    if (left.count() < 2000) {
      if (poll(&child, 1, 0) > 0) return true;
      timespec pause{0, static_cast<long>(left.count()) * 1000};
      while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
      }
      return false;
    }
    const int ready = poll(&child, 1, static_cast<int>(left.count() / 1000) - 1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) Fail("poll");
  }
}

// Waits for an entry in a watched directory or the child's end; true when
// the child ended.
bool WaitForEntry(int pidfd, int watch) {
  for (;;) {
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {watch, POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    if ((fds[0].revents & POLLIN) != 0) return true;
    if ((fds[1].revents & POLLIN) != 0) return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> directories;
  long long afterUs = -1;
  int index = 1;
  for (; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--created" && index + 1 < argc) {
      directories.emplace_back(argv[++index]);
    } else if (argument == "--after-us" && index + 1 < argc) {
      afterUs = std::atoll(argv[++index]);
    } else if (argument == "--") {
      ++index;
      break;
    } else {
      Usage();
    }
  }
  if (afterUs < 0 || index >= argc) Usage();

  // Watches stand before the command starts, so no entry goes unseen.
  int watch = -1;
  if (!directories.empty()) {
    watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) Fail("inotify_init1");
    for (const std::string& directory : directories) {
      if (inotify_add_watch(watch, directory.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        Fail(directory.c_str());
      }
    }
  }

  std::fflush(stdout);
  const auto start = SteadyClock::now();
  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    if (watch >= 0) close(watch);
    execv(argv[index], argv + index);
    std::fprintf(stderr, "kill_runner: cannot run %s: %s\n", argv[index], std::strerror(errno));
    _exit(127);
  }
  // glibc 2.36 declares pidfd_open without C linkage: the system call itself.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (pidfd < 0) Fail("pidfd_open");

  bool ended = false;
  if (watch >= 0) {
    ended = WaitForEntry(pidfd, watch);
    if (!ended) ended = WaitUntil(pidfd, SteadyClock::now() + std::chrono::microseconds(afterUs));
  } else {
    ended = WaitUntil(pidfd, start + std::chrono::microseconds(afterUs));
  }
  if (!ended && kill(child, SIGKILL) != 0) Fail("kill");

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid");
  }
  if (!ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
    std::puts("killed");
  } else if (WIFSIGNALED(status)) {
    std::printf("signal %d\n", WTERMSIG(status));
  } else {
    std::printf("exit %d\n", WEXITSTATUS(status));
  }
  return 0;
}
