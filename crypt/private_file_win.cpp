#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "crypt/private_file.hpp"
#include "platform/win/admin_only_security.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto::crypt {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error("cannot " + what + " " + path + ": " +
                           win::SystemErrorText(::GetLastError()));
}

}  // namespace

struct PrivateFile::Handle {
  win::UniqueFileHandle file;
};

PrivateFile::PrivateFile(const std::string& path)
    : path_(path), handle_(std::make_unique<Handle>()) {
  // The rights come with the creation: no moment with the folder's rights.
  win::AdminOnlySecurity security(win::AdminOnlySecurity::Object::File);
  // A new name only, and a reparse point at it is the name taken, not followed.
  handle_->file.Reset(::CreateFileW(win::ToWide(path).c_str(), GENERIC_WRITE, 0,
                                    security.Attributes(), CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle_->file) Fail("create", path);
}

PrivateFile::~PrivateFile() = default;

void PrivateFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    DWORD written = 0;
    if (!::WriteFile(handle_->file.Get(), bytes.data(), piece, &written, nullptr) || written == 0) {
      Fail("write", path_);
    }
    bytes.remove_prefix(written);
  }
}

// WriteFile has reported every failure already: a cached write fails there.
void PrivateFile::Close() { handle_->file.Reset(); }

}  // namespace varto::crypt
