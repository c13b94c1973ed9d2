// Throughput of GHASH: the carry-less and the portable method against the
// 4-bit table method that the CNG streams used before, kept here only as the
// reference (its lookups follow the secret H, so it is no longer ours).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "crypt/ghash.hpp"

namespace {

using varto::crypt::Block;

// Shoup's 4-bit tables, as the old crypt/ghash.cpp multiplied.
class TableGhashReference {
 public:
  // The index bits are mirrored, as GHASH keeps the coefficient of x^0 in the highest bit: entry 8
  // holds H itself, and entries 4, 2 and 1 hold H times x, x^2 and x^3.
  explicit TableGhashReference(const Block& h) {
    std::uint64_t high = LoadBigEndian(h.data());
    std::uint64_t low = LoadBigEndian(h.data() + 8);
    high_[8] = high;
    low_[8] = low;
    for (unsigned i = 4; i > 0; i >>= 1) {
      // In this bit order a right shift multiplies by x. The bit that falls out returns as 0xE1 at
      // the top, since x^128 equals 1 + x + x^2 + x^7. It must be taken before low is shifted, and
      // low before high changes.
      const std::uint64_t carry = (low & 1) != 0 ? std::uint64_t{0xE1} << 56 : 0;
      low = (high << 63) | (low >> 1);
      high = (high >> 1) ^ carry;
      high_[i] = high;
      low_[i] = low;
    }
    // The remaining entries are sums of those in place: i = 4 and j = 3 fill entry 7, where entry
    // 3 comes from the pass before. Entry 0 stays zero.
    for (unsigned i = 2; i <= 8; i *= 2) {
      for (unsigned j = 1; j < i; ++j) {
        high_[i + j] = high_[i] ^ high_[j];
        low_[i + j] = low_[i] ^ low_[j];
      }
    }
  }

  void Update(std::string_view bytes) {
    for (const char c : bytes) {
      // Input is mixed straight into the state, so a piece may end inside a block; filled_ carries
      // the position to the next call.
      state_[filled_++] ^= static_cast<std::uint8_t>(c);
      if (filled_ == state_.size()) MultiplyByH();
    }
  }

  Block Digest() {
    // The bytes a partial block did not reach are unchanged, which equals padding it with zeros.
    // No length block is added.
    if (filled_ != 0) MultiplyByH();
    return state_;
  }

 private:
  static constexpr std::array<std::uint64_t, 16> kReduce = [] {
    std::array<std::uint64_t, 16> table{};
    for (unsigned i = 0; i < 16; ++i) {
      for (unsigned bit = 0; bit < 4; ++bit) {
        // What four bits shifted out of the low end add to the top 16 bits: entry 8 is 0xE100,
        // entry 1 is 0xE100 >> 3 = 0x1C20, and entry 3 is 0x1C20 ^ 0x3840 = 0x2460.
        if ((i & (1U << bit)) != 0) table[i] ^= (std::uint64_t{0xE100} >> (3 - bit)) << 48;
      }
    }
    return table;
  }();

  static std::uint64_t LoadBigEndian(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
    return value;
  }

  static void StoreBigEndian(std::uint64_t value, std::uint8_t* bytes) {
    for (int i = 7; i >= 0; --i) {
      bytes[i] = static_cast<std::uint8_t>(value);
      value >>= 8;
    }
  }

  void MultiplyByH() {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    // Horner's scheme from the highest powers down, hence the last byte first and its low nibble
    // before the high one. Each step multiplies the sum by x^4 and adds the nibble's multiple of
    // H.
    for (std::size_t i = state_.size(); i-- > 0;) {
      const unsigned byte = state_[i];
      for (const unsigned nibble : {byte & 0x0FU, byte >> 4}) {
        // Saved before the shift drops these bits; the table folds them back in below.
        const auto out = static_cast<unsigned>(low & 0x0F);
        low = (high << 60) | (low >> 4);
        high = (high >> 4) ^ kReduce[out];
        high ^= high_[nibble];
        low ^= low_[nibble];
      }
    }
    StoreBigEndian(high, state_.data());
    StoreBigEndian(low, state_.data() + 8);
    filled_ = 0;
  }

  std::array<std::uint64_t, 16> high_{};
  std::array<std::uint64_t, 16> low_{};
  Block state_{};
  std::size_t filled_ = 0;
};

constexpr Block kH = {0xac, 0xbe, 0xf2, 0x05, 0x79, 0xb4, 0xb8, 0xeb,
                      0xce, 0x88, 0x9b, 0xac, 0x87, 0x32, 0xda, 0xd7};
const std::string kText(64 * 1024, '\x5A');  // one 64 KiB piece, as a stream takes it

template <typename Hash>
void HashText(benchmark::State& state, Hash hash) {
  // The hash runs on from one iteration to the next. The text is 65536 / 16 = 4096 whole blocks,
  // so no iteration leaves a partial one.
  for (auto _ : state) {
    hash.Update(kText);
    benchmark::DoNotOptimize(hash);
  }
  benchmark::DoNotOptimize(hash.Digest());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kText.size()));
}

void Table(benchmark::State& state) { HashText(state, TableGhashReference(kH)); }
void Portable(benchmark::State& state) {
  HashText(state, varto::crypt::Ghash(kH, varto::crypt::GhashMethod::kPortable));
}
void Carryless(benchmark::State& state) {
  HashText(state, varto::crypt::Ghash(kH, varto::crypt::GhashMethod::kCarryless));
}
BENCHMARK(Table)->MinTime(1.0);
BENCHMARK(Portable)->MinTime(1.0);

// Prints the throughput of each method against the table's after the report,
// from processor time: the machine is shared while it runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregates such as means are skipped. The bare function name is the key, without the
      // "/min_time" part, so that PrintRatio can look it up.
      if (run.run_type == Run::RT_Iteration)
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }
  void PrintRatio(const char* name) const {
    const auto found = times_.find(name);
    if (found == times_.end()) return;
    // Time per iteration over the same text, so 300 for the table against 100 gives 3.00. The
    // Table benchmark must have run too: at() throws without its entry.
    std::printf("throughput of %s / table: %.2f\n", name, times_.at("Table") / found->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Registered at run time because it depends on the processor; without it PrintRatio finds no
  // entry and prints nothing.
  if (varto::crypt::FastestGhashMethod() == varto::crypt::GhashMethod::kCarryless) {
    benchmark::RegisterBenchmark("Carryless", Carryless)->MinTime(1.0);
  } else {
    std::printf("no carry-less multiplication on this processor\n");
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("Portable");
  reporter.PrintRatio("Carryless");
  return 0;
}
