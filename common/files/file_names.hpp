#pragma once
// The names of the files the service carries and places.
#include <cstddef>
#include <string>
#include <string_view>

namespace varto {

// From the name's last dot, when no path separator or ":" follows it; empty
// when there is none.
std::string FileExtension(std::string_view name);

// True for the extensions the service carries, whatever their letter case.
bool IsXmlExtension(std::string_view name);
bool IsTxtExtension(std::string_view name);

// A name that stands for a file of the directory it is joined to: no path
// separator of either platform, no drive colon, no control character (NUL,
// CR, LF, ESC ...), not "." or "..", at most kMaxFileNameBytes long, and one
// the local file system stores as that very file (IsStorableFileName).
inline constexpr std::size_t kMaxFileNameBytes = 255;
bool IsPlainFileName(std::string_view name);

}  // namespace varto
