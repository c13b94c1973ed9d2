#include "common/base/secure_wipe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varto {
namespace {

// What a list of lines leaves in the storage it gives back: each block is
// searched for the secret before it is freed.
struct Freed {
  std::size_t blocks = 0;
  std::size_t withSecret = 0;
};
constexpr std::string_view kSecret = "Pswd=hunter2";  // short: kept inside the string

template <typename T>
struct SearchingAllocator {
  using value_type = T;
  explicit SearchingAllocator(Freed* record) : freed(record) {}
  template <typename U>
  explicit SearchingAllocator(const SearchingAllocator<U>& other) : freed(other.freed) {}
  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* block, std::size_t count) {
    const auto* bytes = reinterpret_cast<const char*>(block);
    const std::string_view content(bytes, count * sizeof(T));
    ++freed->blocks;
    // A moved-from string may lose its first byte: the rest is found too.
    if (content.find(kSecret.substr(1)) != std::string_view::npos) ++freed->withSecret;
    std::allocator<T>().deallocate(block, count);
  }
  bool operator==(const SearchingAllocator& other) const { return freed == other.freed; }
  Freed* freed;
};

using Lines = std::vector<std::string, SearchingAllocator<std::string>>;

TEST(ReserveWiping, GrowsAListOfSecretsWithoutLeavingThemInFreedStorage) {
  for (const std::size_t lines : {std::size_t{1}, std::size_t{3}, std::size_t{40}}) {
    Freed freed;
    {
      Lines list{SearchingAllocator<std::string>(&freed)};
      list.reserve(lines);
      for (std::size_t index = 0; index < lines; ++index) list.emplace_back(kSecret);
      ReserveWiping(list, lines + 2);
      EXPECT_GE(list.capacity(), lines + 2);
      EXPECT_EQ(list.size(), lines);
      EXPECT_TRUE(std::all_of(list.begin(), list.end(),
                              [](const std::string& line) { return line == kSecret; }));
      EXPECT_EQ(freed.blocks, 1U) << "the old storage";
      EXPECT_EQ(freed.withSecret, 0U);
      ReserveWiping(list, lines);  // room enough: nothing moves
      EXPECT_EQ(freed.blocks, 1U);
      SecureWipe(list);
    }
    EXPECT_EQ(freed.blocks, 2U);
    EXPECT_EQ(freed.withSecret, 0U) << lines << " lines";
  }
}

// What the vector does by itself, for contrast: the case the function exists for.
TEST(ReserveWiping, AListThatGrowsByItselfLeavesShortLinesBehind) {
  Freed freed;
  Lines list{SearchingAllocator<std::string>(&freed)};
  list.reserve(1);
  list.emplace_back(kSecret);
  list.emplace_back("DoUp=1");
  EXPECT_EQ(freed.withSecret, 1U);
  SecureWipe(list);
}

}  // namespace
}  // namespace varto
