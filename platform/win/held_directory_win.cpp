/*
 * Opens a folder, keeps it open and works on its files by name. Open and OpenOrCreate both go
 * through OpenFolder, which refuses links and non-folders and notes the system's name for the
 * folder; OpenFile later compares a file's own name with it. Paths are built from the folder's
 * path at each call, relying on the held handle to keep that folder in place. A taken target name,
 * or a missing one to stamp or delete, comes back as a result, other failures as exceptions. Stamp
 * and StampOfOpenFile share StampOf, so their stamps can be compared.
 */
#include <windows.h>
// io.h and fcntl.h after windows.h.
#include <fcntl.h>
#include <io.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "common/files/held_directory.hpp"
#include "common/files/local_files.hpp"
#include "platform/win/file_refusal.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {

// The folder's handle shares no deletion: while it is held, nobody can
// rename the folder or put something else in its place.
struct HeldDirectory::Handle {
  // Nothing uses this handle after OpenFolder: it must merely stay open, since that keeps its
  // share mode in force.
  win::UniqueFileHandle folder;
  std::wstring finalPath;  // as the system names it, for the files' own
};

namespace {

using win::SystemErrorText;

// FILETIME counts 100 ns from 1601; the system clock from 1970.
constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000;

FileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& information) {
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  const auto join = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  FileStamp stamp;
  stamp.volume = information.dwVolumeSerialNumber;
  stamp.file = join(information.nFileIndexHigh, information.nFileIndexLow);
  stamp.size = join(information.nFileSizeHigh, information.nFileSizeLow);
  // For example, 116444736010000000 ticks less the epoch leave 10000000; times 100 that is
  // 1000000000 ns, one second into 1970.
  const auto ticks = static_cast<std::int64_t>(
      join(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime));
  stamp.modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds((ticks - kUnixEpochIn100ns) * 100)));
  return stamp;
}

// The path the system knows the open object by; empty when it cannot tell.
std::wstring FinalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    // On success the length leaves out the closing null; when the buffer is too small it is the
    // size needed, null included. A 300-character path first returns 301, the buffer grows to 302,
    // and the next call returns 300.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

// A file's final path is its folder's, a separator and one name.
bool LiesDirectlyIn(const std::wstring& file, const std::wstring& folder) {
  // The size test must precede the index into `file`. With folder \\?\C:\in, the file
  // \\?\C:\in\a.txt passes, \\?\C:\inbox\a.txt fails here on its "b", and \\?\C:\in\sub\a.txt
  // fails below on its second separator.
  if (folder.empty() || file.size() <= folder.size() + 1 || file[folder.size()] != L'\\') {
    return false;
  }
  const std::wstring_view head(file.data(), folder.size());
  return ::CompareStringOrdinal(head.data(), static_cast<int>(head.size()), folder.data(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL &&
         file.find(L'\\', folder.size() + 1) == std::wstring::npos;
}

HeldDirectory::Handle OpenFolder(const std::string& path, const std::string& what) {
  // The backup flag is what lets CreateFileW open a folder at all; the reparse flag opens a link
  // as itself, so the check below can see it.
  win::UniqueFileHandle folder(::CreateFileW(
      win::ToWide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) {
    throw std::runtime_error(what + path + ": " + SystemErrorText(::GetLastError()));
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(folder.Get(), &information)) {
    throw std::runtime_error(what + path + ": " + SystemErrorText(::GetLastError()));
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw std::runtime_error(what + path + ": it is a link");
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw std::runtime_error(what + path + ": it is not a directory");
  }
  // An empty path is not refused here, but OpenFile then turns down every file, as LiesDirectlyIn
  // matches nothing against it.
  std::wstring finalPath = FinalPathOf(folder.Get());
  return {std::move(folder), std::move(finalPath)};
}

}  // namespace

HeldDirectory::HeldDirectory(std::string path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle)) {}
// Defaulted here, where Handle is complete: unique_ptr needs the whole type to delete it.
HeldDirectory::HeldDirectory(HeldDirectory&&) noexcept = default;
HeldDirectory& HeldDirectory::operator=(HeldDirectory&&) noexcept = default;
HeldDirectory::~HeldDirectory() = default;

HeldDirectory HeldDirectory::Open(const std::string& path) {
  return {path, std::make_unique<Handle>(OpenFolder(path, "Cannot read directory "))};
}

HeldDirectory HeldDirectory::OpenOrCreate(const std::string& parent, const std::string& name) {
  const std::string path = parent + "\\" + name;
  std::error_code error;
  std::filesystem::create_directories(win::ToWide(parent), error);
  if (error) throw std::runtime_error("Cannot create directory " + path + ": " + error.message());
  // A reparse point under the name makes it taken; the open refuses it.
  if (!::CreateDirectoryW(win::ToWide(path).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    throw std::runtime_error("Cannot create directory " + path + ": " +
                             SystemErrorText(::GetLastError()));
  }
  // An existing folder is used as it is. A plain file under the name also passed the step above,
  // and is refused by this open.
  return {path, std::make_unique<Handle>(OpenFolder(path, "Cannot use directory "))};
}

std::string HeldDirectory::PathOf(const std::string& name) const { return path_ + "\\" + name; }

// Subfolders and links are listed too, so a name from here need not be one that OpenFile accepts.
std::vector<std::string> HeldDirectory::Names() const {
  WIN32_FIND_DATAW entry{};
  const win::UniqueFindHandle search(::FindFirstFileExW(win::ToWide(path_ + "\\*").c_str(),
                                                        FindExInfoBasic, &entry,
                                                        FindExSearchNameMatch, nullptr, 0));
  std::vector<std::string> names;
  if (!search) {
    const DWORD code = ::GetLastError();
    // The root of a volume has no "." or "..": when it is empty the search finds nothing, which is
    // an empty list and no failure.
    if (code == ERROR_FILE_NOT_FOUND) return names;
    throw std::runtime_error("Cannot read directory " + path_ + ": " + SystemErrorText(code));
  }
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(win::ToUtf8(name));
  } while (::FindNextFileW(search.Get(), &entry));
  // FindNextFileW returns false both at the end and on failure; only the last error tells them
  // apart. Throwing keeps a partial list from passing as a whole one.
  const DWORD code = ::GetLastError();
  if (code != ERROR_NO_MORE_FILES) {
    throw std::runtime_error("Cannot read directory " + path_ + ": " + SystemErrorText(code));
  }
  return names;
}

// Asks for attributes only and shares everything, so a file still being written can be stamped
// though OpenFile would fail on it. Links and folders get stamps of their own.
std::optional<FileStamp> HeldDirectory::Stamp(const std::string& name) const {
  const win::UniqueFileHandle entry(
      ::CreateFileW(win::ToWide(PathOf(name)).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw std::runtime_error("Cannot open file " + PathOf(name) + ": " + SystemErrorText(code));
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(entry.Get(), &information)) {
    throw std::runtime_error("Cannot open file " + PathOf(name) + ": " +
                             SystemErrorText(::GetLastError()));
  }
  return StampOf(information);
}

// The share mode is the writer's guard here: a file another program still
// writes does not open, and none opens for writing while we read; nothing is
// left to note.
UniqueFile HeldDirectory::OpenFile(const std::string& name, const GuardNote& /*note*/) const {
  const std::string path = PathOf(name);
  win::UniqueFileHandle file(::CreateFileW(win::ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                           nullptr, OPEN_EXISTING,
                                           win::kNoFollow | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw std::runtime_error("Cannot open file " + path);
  // The open shares no deletion, so the file cannot be renamed or deleted between these checks and
  // the reading.
  win::RequireSingleFile(file, path);
  // A name that reached another folder, through a link in a part of the path
  // that this handle does not pin.
  if (!LiesDirectlyIn(FinalPathOf(file.Get()), handle_->finalPath)) {
    throw std::runtime_error("Cannot open file " + path + ": it lies outside " + path_);
  }
  return win::StreamOf(std::move(file), _O_RDONLY | _O_BINARY, "rb", path);
}

// Without MOVEFILE_REPLACE_EXISTING a taken name fails, and without MOVEFILE_COPY_ALLOWED so does
// a move to another volume. After OtherVolume the file is still in place, and CopyToNew can carry
// it over.
MoveResult HeldDirectory::MoveNoReplace(const std::string& name, const HeldDirectory& to,
                                        const std::string& toName) const {
  const std::string from = PathOf(name);
  const std::string into = to.PathOf(toName);
  if (::MoveFileExW(win::ToWide(from).c_str(), win::ToWide(into).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return MoveResult::Moved;
  }
  const DWORD code = ::GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return MoveResult::NameTaken;
  if (code == ERROR_NOT_SAME_DEVICE) return MoveResult::OtherVolume;
  throw std::runtime_error("Cannot move file " + from + " to " + into + ": " +
                           SystemErrorText(code));
}

// False means toName was taken and nothing was written; true means content and times are copied
// and flushed. The source stays, so a move across volumes also needs Remove.
bool HeldDirectory::CopyToNew(const std::string& name, const HeldDirectory& to,
                              const std::string& toName) const {
  const std::string from = PathOf(name);
  const std::string into = to.PathOf(toName);
  const std::wstring wideInto = win::ToWide(into);
  const auto cannotCopy = [&](DWORD code) {
    return std::runtime_error("Cannot copy file " + from + " to " + into + ": " +
                              SystemErrorText(code));
  };
  // Sharing only reading keeps writers out for the whole copy, so all pieces come from the same
  // content.
  const win::UniqueFileHandle source(
      ::CreateFileW(win::ToWide(from).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, win::kNoFollow | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source) throw cannotCopy(::GetLastError());
  const auto information = win::InformationOf(source.Get());
  if (!information) throw cannotCopy(::GetLastError());
  if (const std::string refusal = win::Refusal(source.Get(), *information); !refusal.empty()) {
    throw std::runtime_error("Cannot copy file " + from + " to " + into + ": " + refusal);
  }
  // CREATE_NEW never opens what is there, nor follows a reparse point. The
  // copy takes the archive folder's inherited rights, as a moved file would
  // keep the ones it had.
  win::UniqueFileHandle copy(::CreateFileW(wideInto.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
  if (!copy) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
    throw cannotCopy(code);
  }
  // A failed copy leaves nothing behind: the source stays as it was.
  const auto abandon = [&] {
    // The error is read first because the next calls may overwrite it. The copy is closed before
    // the delete, which its share mode of 0 would otherwise make fail.
    const DWORD code = ::GetLastError();
    copy.Reset();
    ::DeleteFileW(wideInto.c_str());
    return cannotCopy(code);
  };
  const std::unique_ptr<char[]> buffer(new char[kFilePieceSize]);
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(source.Get(), buffer.get(), static_cast<DWORD>(kFilePieceSize), &count,
                    nullptr)) {
      throw abandon();
    }
    // A successful read of zero bytes is the end. With 4-byte pieces, a 10-byte file would give 4,
    // 4, 2 and 0; an empty one gives 0 at once and leaves an empty copy.
    if (count == 0) break;
    DWORD written = 0;
    if (!::WriteFile(copy.Get(), buffer.get(), count, &written, nullptr) || written != count) {
      throw abandon();
    }
  }
  FILETIME created{};
  FILETIME accessed{};
  FILETIME modified{};
  // The times are set after the last write, since writing changes the modified time, and the flush
  // follows both.
  if (!::GetFileTime(source.Get(), &created, &accessed, &modified) ||
      !::SetFileTime(copy.Get(), &created, &accessed, &modified) ||
      !::FlushFileBuffers(copy.Get())) {
    throw abandon();
  }
  return true;
}

bool HeldDirectory::Remove(const std::string& name) const {
  if (::DeleteFileW(win::ToWide(PathOf(name)).c_str())) return true;
  const DWORD code = ::GetLastError();
  // Only a missing file counts as already gone; a missing folder in the path is
  // ERROR_PATH_NOT_FOUND and throws, whereas Stamp takes both as missing.
  if (code == ERROR_FILE_NOT_FOUND) return false;
  throw std::runtime_error("Cannot delete file " + PathOf(name) + ": " + SystemErrorText(code));
}

// The handle is borrowed: the stream still owns it, so it must not be closed here. The stamp is
// that of the open file, even if its name has since passed to another.
FileStamp StampOfOpenFile(std::FILE* file, const std::string& path) {
  // The C runtime hands its handles out as integers.
  const auto handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));  // NOLINT(performance-no-int-to-ptr)
  BY_HANDLE_FILE_INFORMATION information{};
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &information)) {
    throw std::runtime_error("Cannot read file " + path + ": " + SystemErrorText(::GetLastError()));
  }
  return StampOf(information);
}

}  // namespace varto
