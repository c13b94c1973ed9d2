#pragma once
// Deciphers a downloaded file while it arrives, into a file of ours beside
// its target. The target is replaced only once the whole cipher text has
// proven authentic; until then nothing deciphered is visible under its name.
//
// Beyond its first chunk, a text is deciphered and written on a thread of its
// own, so that the work overlaps with the transfer; at most kInFlight bytes
// wait for it.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/cipher/cipher.hpp"
#include "common/files/file_replacement.hpp"

namespace varto {

class TargetDecipher {
 public:
  explicit TargetDecipher(std::string target);
  // Without Finish, the work stops and the file of ours goes.
  ~TargetDecipher();
  TargetDecipher(const TargetDecipher&) = delete;
  TargetDecipher& operator=(const TargetDecipher&) = delete;

  // The next piece of the cipher text. Failures are kept for Finish, so
  // that the transfer that feeds it still completes.
  void Take(std::string_view piece);

  // The cipher text is complete: the rest of the work goes on meanwhile.
  void End();

  // Checks the tag, writes the text through to the disk and renames it over
  // the target. Throws what failed, a cipher failure before a file failure
  // as when the text is deciphered whole before it is written; the file of
  // ours is gone then.
  void Finish();

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  static constexpr std::size_t kInFlight = 4 * kChunk;

  void Hand(bool last);
  void Work();
  void Complete();  // the last bytes, the tag, the target
  void Decipher(std::string_view piece, bool last);
  void Write(std::string_view plain);

  std::string target_;

  // Between the two threads.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> chunks_;
  std::vector<std::string> spare_;  // chunks done with, kept for reuse
  std::size_t queued_ = 0;
  bool ended_ = false;    // no more chunks come
  bool stopped_ = false;  // the rest is not wanted
  std::string filling_;   // the chunk that Take fills; the caller's alone
  std::thread worker_;

  // The worker's alone until it has been joined.
  std::optional<CipherStream> cipher_;
  std::exception_ptr cipherFailure_;
  std::optional<FileReplacement> file_;
  std::exception_ptr fileFailure_;
};

}  // namespace varto
