#pragma once
#include <windows.h>

#include <string>

namespace varto::win {

// Rights on a file that change it or its rights.
inline constexpr ACCESS_MASK kFileChangeRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_WRITE;
// Any right at all.
inline constexpr ACCESS_MASK kAnyRight = ~ACCESS_MASK{0};
// Rights on a folder that let another file take the place of one inside:
// removing or renaming entries, the folder itself, or its rights. Making new
// entries (FILE_ADD_FILE) does not.
inline constexpr ACCESS_MASK kFolderReplaceRights =
    FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | DELETE;

// Who an object's access list grants any of `rights` besides SYSTEM,
// Administrators and the account this process runs as: their names, empty
// when nobody. A missing list lets everyone in. The generic rights that
// include them count too (GENERIC_ALL always).
std::string OtherAccess(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK rights);

// Who an object's access list lets read it: OtherAccess with `readRights`
// (FILE_READ_DATA, KEY_QUERY_VALUE) and GENERIC_READ.
std::string OtherReaders(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK readRights);

// The owner's name when it is none of SYSTEM, Administrators, TrustedInstaller
// and this process's account, else empty: an owner may give itself any right.
// The descriptor must hold the owner.
std::string ForeignOwner(PSECURITY_DESCRIPTOR descriptor);

// Who besides SYSTEM, Administrators and this process's account may list or
// read what is in a folder (TargetDir and the like), from its access list:
// their names, empty when nobody. Throws std::runtime_error naming the path
// when its rights cannot be read. Defined in secret_readers_win.cpp.
std::string OtherFolderReaders(const std::string& path);

}  // namespace varto::win
