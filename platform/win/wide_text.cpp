/*
 * Converts between UTF-8, UTF-16 and 8-bit code pages, with UTF-16 as the middle step between the
 * other two. Each conversion calls the API twice, first to measure and then to fill a string of
 * that size. Lengths are passed explicitly, so no terminator is counted and inner nulls are kept.
 * Empty input returns early because the API treats a length of 0 as an error.
 */
#include "platform/win/wide_text.hpp"

#include <windows.h>

namespace varto::win {
namespace {

std::string FromWide(std::wstring_view wide, unsigned codePage) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int size =
      ::WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(codePage, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

std::wstring ToWide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
  return wide;
}

std::string ToUtf8(std::wstring_view wide) { return FromWide(wide, CP_UTF8); }

// For code page 1250, "Š" goes from two UTF-8 bytes through one UTF-16 unit to one byte.
std::string ToCodePage(std::string_view utf8, unsigned codePage) {
  return FromWide(ToWide(utf8), codePage);
}

// On false, text is left empty. It is cleared before utf8 is read, so utf8 must not be a view of
// text itself.
bool ToCodePageExactly(std::string_view utf8, unsigned codePage, std::string& text) {
  text.clear();
  if (utf8.empty()) return true;
  const int utf8Length = static_cast<int>(utf8.size());
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail with 0 instead of being replaced. The filling
  // call can do without it, as the input has passed by then.
  const int wideSize =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), utf8Length, nullptr, 0);
  if (wideSize == 0) return false;
  std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), utf8Length, wide.data(), wideSize);
  BOOL usedDefault = FALSE;
  // Without WC_NO_BEST_FIT_CHARS a similar-looking character could be put in without usedDefault
  // being set, and the loss would go unnoticed.
  const int size = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize,
                                         nullptr, 0, nullptr, &usedDefault);
  // Decided on the measuring call, before anything is written to text.
  if (size == 0 || usedDefault) return false;
  text.resize(static_cast<std::size_t>(size));
  ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, text.data(), size,
                        nullptr, nullptr);
  return true;
}

std::string FromCodePage(std::string_view text, unsigned codePage) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), size);
  return ToUtf8(wide);
}

}  // namespace varto::win
