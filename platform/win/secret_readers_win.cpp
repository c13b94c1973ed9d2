/*
 * Lists who else could get at a secret file, as one text that is empty when nobody is found.
 * OtherReaders checks the file's owner, readers and writers, then climbs through its folders,
 * where the owner and the right to replace entries count. RightsOf fetches each descriptor and
 * throws when it cannot, so an unreadable folder never passes for one without findings.
 */
#include <aclapi.h>
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/config/secret_readers.hpp"
#include "platform/win/dacl_readers.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

// Joins the findings with ", " and skips empty ones, so callers can add each result without
// testing it.
class Others {
 public:
  void Add(const std::string& prefix, const std::string& names, const std::string& how) {
    if (names.empty()) return;
    text_ += (text_.empty() ? "" : ", ") + prefix + names + how;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The owner and access list of a file or folder.
win::UniqueLocalMemory RightsOf(const std::filesystem::path& path) {
  std::wstring name = path.wstring();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = ::GetNamedSecurityInfoW(
      name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
      nullptr, nullptr, nullptr, &descriptor);
  if (status != ERROR_SUCCESS) {
    throw std::runtime_error("cannot read the rights of " + win::ToUtf8(name) + ": " +
                             win::SystemErrorText(status));
  }
  return win::UniqueLocalMemory(descriptor);
}

}  // namespace

// The folders are those of the path as written, made absolute, up to its root.
std::string OtherReaders(const std::string& path) {
  std::filesystem::path folder = std::filesystem::absolute(win::ToWide(path)).lexically_normal();
  Others others;
  const win::UniqueLocalMemory rights = RightsOf(folder);
  others.Add("its owner (", win::ForeignOwner(rights.Get()), ")");
  others.Add("", win::OtherReaders(rights.Get(), FILE_READ_DATA), "");
  others.Add("", win::OtherAccess(rights.Get(), win::kFileChangeRights), " (to write)");
  // For C:\A\key.txt this checks C:\A and then C:\, which has no relative part and ends the loop.
  while (folder.has_relative_path()) {
    folder = folder.parent_path();
    const win::UniqueLocalMemory above = RightsOf(folder);
    const std::string prefix = "the folder " + win::ToUtf8(folder.wstring()) + ": ";
    others.Add(prefix + "its owner (", win::ForeignOwner(above.Get()), ")");
    others.Add(prefix, win::OtherAccess(above.Get(), win::kFolderReplaceRights),
               " (to replace entries)");
  }
  return others.Text();
}

namespace win {

std::string OtherFolderReaders(const std::string& path) {
  const UniqueLocalMemory rights = RightsOf(ToWide(path));
  // With a descriptor as its first argument, this is the overload in win, not the path function
  // above.
  return OtherReaders(rights.Get(), FILE_LIST_DIRECTORY);
}

}  // namespace win
}  // namespace varto
