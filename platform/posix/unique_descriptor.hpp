#pragma once
// One move-only owner for a POSIX file descriptor, as the Windows handles
// have theirs.
#include <unistd.h>

#include <utility>

namespace varto {

class UniqueDescriptor {
 public:
  UniqueDescriptor() = default;
  explicit UniqueDescriptor(int descriptor) : descriptor_(descriptor) {}
  UniqueDescriptor(UniqueDescriptor&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)) {}
  UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.descriptor_, -1));
    return *this;
  }
  UniqueDescriptor(const UniqueDescriptor&) = delete;
  UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
  ~UniqueDescriptor() { Reset(); }

  [[nodiscard]] int Get() const { return descriptor_; }
  [[nodiscard]] bool Valid() const { return descriptor_ >= 0; }

  // Hands the descriptor to an owner that closes it (a FILE of fdopen).
  int Release() { return std::exchange(descriptor_, -1); }

  void Reset(int descriptor = -1) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = descriptor;
  }

  // Closes now, reporting the error that a written file's last close can
  // carry.
  bool Close() { return close(std::exchange(descriptor_, -1)) == 0; }

 private:
  int descriptor_ = -1;
};

}  // namespace varto
