/*
 * Turns Win32 error codes into UTF-8 text that can stand inside a longer message. SystemErrorText
 * builds on SystemMessage and falls back to the number, so its callers need not handle a missing
 * text.
 */
#include "platform/win/system_message.hpp"

#include <windows.h>

#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto::win {

std::optional<std::string> SystemMessage(unsigned long code) {
  wchar_t* text = nullptr;
  ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The system allocated the buffer; the owner frees it on every return.
  const UniqueLocalMemory owner(text);
  if (text == nullptr) return std::nullopt;
  std::string message = ToUtf8(text);
  // "Access is denied." with its line end becomes "Access is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) return std::nullopt;
  return message;
}

std::string SystemErrorText(unsigned long code) {
  return SystemMessage(code).value_or("error " + std::to_string(code));
}

}  // namespace varto::win
