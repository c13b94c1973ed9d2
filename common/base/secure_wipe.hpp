#pragma once
// Wiping memory that held a password, a key file's text or the cipher key.
// Defined by platform/*/secure_wipe_*.cpp; a plain memset may be left out by
// the compiler when the memory is not read again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varto {

void SecureWipe(void* data, std::size_t size);

// The whole buffer, spare capacity included; the text is empty afterwards.
inline void SecureWipe(std::string& text) {
  SecureWipe(text.data(), text.capacity());
  text.clear();
}

template <typename Allocator>
void SecureWipe(std::vector<std::string, Allocator>& lines) {
  for (std::string& line : lines) SecureWipe(line);
  lines.clear();
}

// Makes room for `count` lines in a list that holds secrets. A vector that
// grows by itself moves its lines and frees the old storage as it is, and a
// short line lives inside that storage: here the old storage is wiped first.
template <typename Allocator>
void ReserveWiping(std::vector<std::string, Allocator>& lines, std::size_t count) {
  if (count <= lines.capacity()) return;
  std::vector<std::string, Allocator> grown(lines.get_allocator());
  grown.reserve(count);
  for (std::string& line : lines) grown.push_back(std::move(line));
  SecureWipe(lines);
  lines.swap(grown);
}

template <std::size_t N>
void SecureWipe(std::array<std::uint8_t, N>& bytes) {
  SecureWipe(bytes.data(), bytes.size());
}

// Wipes the object when the scope ends, however it ends.
template <typename T>
class WipeAtExit {
 public:
  explicit WipeAtExit(T& value) : value_(value) {}
  ~WipeAtExit() { SecureWipe(value_); }
  WipeAtExit(const WipeAtExit&) = delete;
  WipeAtExit& operator=(const WipeAtExit&) = delete;

 private:
  T& value_;
};

}  // namespace varto
