#pragma once
// A folder opened as itself: never what a link or junction there points to.
// Everything asked of it after that (kind, owner, access list) is asked of
// the handle, so nobody can swap the folder between the check and the use.
#include <windows.h>

#include <string>

#include "platform/win/unique_handle.hpp"

namespace varto::win {

struct OpenedFolder {
  UniqueFileHandle handle;
  // Empty when the handle is a real folder; else why it is not used.
  std::string refusal;
};

// Opens `path` with `access` (READ_CONTROL, WRITE_DAC, ...); refused when it
// cannot be opened, is a reparse point or is no folder.
OpenedFolder OpenFolderItself(const std::wstring& path, ACCESS_MASK access);

// The owner and access list of the opened object, or empty with the last
// error set.
UniqueLocalMemory OwnerAndList(HANDLE handle);

}  // namespace varto::win
