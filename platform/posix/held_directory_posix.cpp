/*
 * Works on the files of one directory through a descriptor kept open on it, so a later rename or
 * swap of the directory's path does not redirect the work. Open and OpenOrCreate obtain that
 * descriptor, and the methods pass it with a bare name to the *at system calls; the stored path
 * serves messages and PathOf. Failures are thrown as exceptions carrying the system's reason,
 * while expected outcomes such as a missing or taken name come back as return values. Moves and
 * copies never replace an existing target.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "common/files/held_directory.hpp"
#include "common/files/local_files.hpp"
#include "platform/posix/file_refusal.hpp"
#include "platform/posix/unique_descriptor.hpp"

namespace varto {

// Complete only in this file, which is why the move operations and destructor of HeldDirectory are
// defaulted below it: deleting the handle needs the full type.
struct HeldDirectory::Handle {
  UniqueDescriptor descriptor;
};

namespace {

using posix::SystemErrorText;

// O_NOFOLLOW covers only the last component of a path; links in the components before it are still
// followed.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int DescriptorOf(const HeldDirectory::Handle& handle) { return handle.descriptor.Get(); }

// Why a directory could not be opened without following a link.
std::string DirectoryRefusal(int code, int parent, const char* name) {
  // With O_DIRECTORY and O_NOFOLLOW together a link may be reported as ELOOP or as ENOTDIR, so
  // ENOTDIR needs a second look at the entry itself to tell a link from a plain file.
  if (code == ELOOP) return "it is a link";
  if (code == ENOTDIR) {
    struct stat info {};
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      return "it is a link";
    }
    return "it is not a directory";
  }
  return SystemErrorText(code);
}

// Volume and file number identify the file, size and time its state. Seconds and nanoseconds are
// added before the cast: 5 s and 250000000 ns give 5.25 s after the epoch, cut to the clock's own
// precision.
FileStamp StampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.volume = static_cast<std::uint64_t>(info.st_dev);
  stamp.file = static_cast<std::uint64_t>(info.st_ino);
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) +
          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  return stamp;
}

// Repeats a read that a signal interrupted. The result may be shorter than asked; 0 is the end of
// the file, and on a negative result errno still holds the reason.
ssize_t ReadSome(int descriptor, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = read(descriptor, buffer, size);
    if (count >= 0 || errno != EINTR) return count;
  }
}

// One write may take only part of the bytes: if 4 of 10 go out, the pointer moves on by 4 and the
// remaining 6 are tried again. On false, errno tells why and part of the data may already be
// written.
bool WriteAll(int descriptor, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t count = write(descriptor, bytes, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

// A read lease is granted only while no process holds the file open for
// writing: EAGAIN tells exactly that. It is given back at once. Empty when
// no writer holds it; the writer's refusal, or why the kernel cannot tell.
struct LeaseAnswer {
  // When this is true the reason below stays empty; with both at their defaults the lease was
  // granted.
  bool written = false;
  std::string unknown;  // why no lease could be taken at all
};

// The descriptor must be open for reading only, or the kernel refuses a read lease whatever others
// do. SIGIO is set to be ignored for the whole process, once, at the first call.
LeaseAnswer AskForReadLease(int descriptor) {
  // Breaking a lease signals its holder with SIGIO, whose default ends the
  // process; the lease is ours only for an instant, and nothing here waits
  // for that signal.
  static const bool ignored = std::signal(SIGIO, SIG_IGN) != SIG_ERR;
  static_cast<void>(ignored);
  if (fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(descriptor, F_SETLEASE, F_UNLCK);
    return {};
  }
  const int code = errno;
  if (code == EAGAIN) return {true, {}};
  return {false, SystemErrorText(code)};
}

}  // namespace

HeldDirectory::HeldDirectory(std::string path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle)) {}
HeldDirectory::HeldDirectory(HeldDirectory&&) noexcept = default;
HeldDirectory& HeldDirectory::operator=(HeldDirectory&&) noexcept = default;
HeldDirectory::~HeldDirectory() = default;

HeldDirectory HeldDirectory::Open(const std::string& path) {
  UniqueDescriptor descriptor(open(path.c_str(), kDirectoryFlags));
  if (!descriptor.Valid()) {
    // Saved first, because building the message may change errno.
    const int code = errno;
    throw std::runtime_error("Cannot read directory " + path + ": " +
                             DirectoryRefusal(code, AT_FDCWD, path.c_str()));
  }
  return {path, std::make_unique<Handle>(Handle{std::move(descriptor)})};
}

HeldDirectory HeldDirectory::OpenOrCreate(const std::string& parent, const std::string& name) {
  const std::string path = parent + "/" + name;
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) throw std::runtime_error("Cannot create directory " + path + ": " + error.message());
  // The parent itself may be a link; only the directory made under it may not. Creating and
  // opening through this one descriptor keeps both steps in the same parent.
  const UniqueDescriptor above(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!above.Valid()) {
    throw std::runtime_error("Cannot create directory " + path + ": " + SystemErrorText(errno));
  }
  // mkdirat never follows a link planted under the name: EEXIST then, and
  // the open below refuses it.
  if (mkdirat(above.Get(), name.c_str(), 0750) != 0 && errno != EEXIST) {
    throw std::runtime_error("Cannot create directory " + path + ": " + SystemErrorText(errno));
  }
  UniqueDescriptor descriptor(openat(above.Get(), name.c_str(), kDirectoryFlags));
  if (!descriptor.Valid()) {
    const int code = errno;
    throw std::runtime_error("Cannot use directory " + path + ": " +
                             DirectoryRefusal(code, above.Get(), name.c_str()));
  }
  return {path, std::make_unique<Handle>(Handle{std::move(descriptor)})};
}

std::string HeldDirectory::PathOf(const std::string& name) const { return path_ + "/" + name; }

// Lists entries of every kind, links and subdirectories included, in the order the system yields
// them.
std::vector<std::string> HeldDirectory::Names() const {
  const auto cannotRead = [&](int code) {
    return std::runtime_error("Cannot read directory " + path_ + ": " + SystemErrorText(code));
  };
  // The stream takes a descriptor of its own, set back to the start.
  UniqueDescriptor copy(fcntl(DescriptorOf(*handle_), F_DUPFD_CLOEXEC, 0));
  if (!copy.Valid()) throw cannotRead(errno);
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(fdopendir(copy.Get()), closedir);
  if (!stream) throw cannotRead(errno);
  // closedir closes the descriptor from here on; keeping it in both owners would close it twice.
  copy.Release();
  rewinddir(stream.get());
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    const dirent* entry = readdir(stream.get());
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (errno != 0) throw cannotRead(errno);
  return names;
}

// Empty only when the name does not exist. A link is stamped itself, not its target.
std::optional<FileStamp> HeldDirectory::Stamp(const std::string& name) const {
  struct stat info {};
  if (fstatat(DescriptorOf(*handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    const int code = errno;
    if (code == ENOENT) return std::nullopt;
    throw std::runtime_error("Cannot open file " + PathOf(name) + ": " + SystemErrorText(code));
  }
  return StampOf(info);
}

UniqueFile HeldDirectory::OpenFile(const std::string& name, const GuardNote& note) const {
  const std::string path = PathOf(name);
  // O_NONBLOCK keeps a planted FIFO from holding up the open; the refusal
  // turns it down afterwards.
  UniqueDescriptor descriptor(
      openat(DescriptorOf(*handle_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const std::string refusal = posix::OpenRefusal(descriptor.Get(), errno);
  if (!descriptor.Valid() || !refusal.empty()) posix::CannotOpen(path, refusal);
  const LeaseAnswer lease = AskForReadLease(descriptor.Get());
  if (lease.written) {
    posix::CannotOpen(path, "it is open for writing elsewhere (" + SystemErrorText(EAGAIN) + ")");
  }
  if (!lease.unknown.empty() && note) {
    note("Cannot tell whether another program is writing " + path +
         " (no read lease: " + lease.unknown + "); its size and time are compared instead");
  }
  // The flag was needed only for the open; readers of the returned file expect ordinary blocking
  // reads.
  const int flags = fcntl(descriptor.Get(), F_GETFL);
  if (flags < 0 || fcntl(descriptor.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    posix::CannotOpen(path, SystemErrorText(errno));
  }
  UniqueFile file(fdopen(descriptor.Get(), "rb"));
  if (!file) posix::CannotOpen(path, SystemErrorText(errno));
  descriptor.Release();
  return file;
}

MoveResult HeldDirectory::MoveNoReplace(const std::string& name, const HeldDirectory& to,
                                        const std::string& toName) const {
  const int from = DescriptorOf(*handle_);
  const int into = DescriptorOf(*to.handle_);
  if (renameat2(from, name.c_str(), into, toName.c_str(), RENAME_NOREPLACE) == 0) {
    return MoveResult::Moved;
  }
  const auto cannotMove = [&](int code) {
    return std::runtime_error("Cannot move file " + PathOf(name) + " to " + to.PathOf(toName) +
                              ": " + SystemErrorText(code));
  };
  // The rename's errno decides, unless the fallback below puts the link's errno in its place; both
  // report a taken name as EEXIST and another file system as EXDEV.
  int code = errno;
  if (code == EINVAL || code == ENOSYS) {
    // The file system cannot rename without replacing; a hard link cannot
    // replace either, and the source goes only once the link stands.
    if (linkat(from, name.c_str(), into, toName.c_str(), 0) == 0) {
      if (unlinkat(from, name.c_str(), 0) == 0) return MoveResult::Moved;
      code = errno;
      // The source could not be removed, so the new link is taken back and the file does not stay
      // under two names. The reason was saved before this call can overwrite it.
      unlinkat(into, toName.c_str(), 0);
      throw cannotMove(code);
    }
    code = errno;
  }
  if (code == EEXIST) return MoveResult::NameTaken;
  if (code == EXDEV) return MoveResult::OtherVolume;
  throw cannotMove(code);
}

// False means the target name was taken and nothing was written. The source is never removed here.
bool HeldDirectory::CopyToNew(const std::string& name, const HeldDirectory& to,
                              const std::string& toName) const {
  const int into = DescriptorOf(*to.handle_);
  const auto cannotCopy = [&](int code) {
    return std::runtime_error("Cannot copy file " + PathOf(name) + " to " + to.PathOf(toName) +
                              ": " + SystemErrorText(code));
  };
  const UniqueDescriptor source(
      openat(DescriptorOf(*handle_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!source.Valid()) throw cannotCopy(errno);
  struct stat info {};
  if (fstat(source.Get(), &info) != 0) throw cannotCopy(errno);
  // Owner-only until the source's own bits are set below: never wider.
  UniqueDescriptor copy(
      openat(into, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!copy.Valid()) {
    const int code = errno;
    if (code == EEXIST) return false;
    throw cannotCopy(code);
  }
  // A failed copy leaves nothing behind: the source stays as it was.
  const auto abandon = [&] {
    // Taken before closing and unlinking, which may set errno themselves.
    const int code = errno;
    if (copy.Valid()) copy.Close();
    unlinkat(into, toName.c_str(), 0);
    return cannotCopy(code);
  };
  const std::unique_ptr<char[]> buffer(new char[kFilePieceSize]);
  for (;;) {
    const ssize_t count = ReadSome(source.Get(), buffer.get(), kFilePieceSize);
    if (count < 0) throw abandon();
    if (count == 0) break;
    if (!WriteAll(copy.Get(), buffer.get(), static_cast<std::size_t>(count))) throw abandon();
  }
  // Keeps the permission bits and drops set-user-ID, set-group-ID and sticky: 04750 becomes 0750.
  if (fchmod(copy.Get(), info.st_mode & 0777) != 0) throw abandon();
  // Set after the last write, which would otherwise move the modification time on.
  const timespec times[2] = {info.st_atim, info.st_mtim};
  if (futimens(copy.Get(), times) != 0) throw abandon();
  // Comes after the bits and times so that they are flushed with the data; success is reported
  // only once the close has worked too.
  if (fsync(copy.Get()) != 0) throw abandon();
  if (!copy.Close()) throw abandon();
  return true;
}

// Removes a link itself, not its target. False means there was nothing to delete.
bool HeldDirectory::Remove(const std::string& name) const {
  if (unlinkat(DescriptorOf(*handle_), name.c_str(), 0) == 0) return true;
  const int code = errno;
  if (code == ENOENT) return false;
  throw std::runtime_error("Cannot delete file " + PathOf(name) + ": " + SystemErrorText(code));
}

// Asks the open file, not the path, so a rename meanwhile does not matter; the path is for the
// message only.
FileStamp StampOfOpenFile(std::FILE* file, const std::string& path) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) {
    throw std::runtime_error("Cannot read file " + path + ": " + SystemErrorText(errno));
  }
  return StampOf(info);
}

}  // namespace varto
