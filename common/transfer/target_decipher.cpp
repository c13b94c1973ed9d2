#include "common/transfer/target_decipher.hpp"

#include <algorithm>
#include <utility>

namespace varto {

TargetDecipher::TargetDecipher(std::string target) : target_(std::move(target)) {}

TargetDecipher::~TargetDecipher() {
  if (!worker_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void TargetDecipher::Take(std::string_view piece) {
  while (!piece.empty()) {
    const std::size_t taken = std::min(kChunk - filling_.size(), piece.size());
    filling_.append(piece.substr(0, taken));
    piece.remove_prefix(taken);
    if (filling_.size() == kChunk) Hand(false);
  }
}

void TargetDecipher::End() {
  if (!ended_) Hand(true);
}

void TargetDecipher::Finish() {
  End();
  if (worker_.joinable()) {
    worker_.join();
  } else {
    Complete();
  }
  if (cipherFailure_) std::rethrow_exception(cipherFailure_);
  if (fileFailure_) std::rethrow_exception(fileFailure_);
}

void TargetDecipher::Complete() {
  Decipher({}, true);
  bool stopped = false;
  {
    const std::lock_guard lock(mutex_);
    stopped = stopped_;
  }
  if (!cipherFailure_ && !fileFailure_ && !stopped) {
    try {
      if (!file_) file_.emplace(target_);  // an empty text still makes a file
      file_->Commit();
    } catch (...) {
      fileFailure_ = std::current_exception();
    }
  }
  file_.reset();
}

void TargetDecipher::Hand(bool last) {
  if (!worker_.joinable()) {
    // A text of one chunk is not worth a thread.
    if (last) {
      Decipher(filling_, false);
      ended_ = true;
      return;
    }
    worker_ = std::thread([this] { Work(); });
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queued_ < kInFlight; });
  if (!filling_.empty()) {
    queued_ += filling_.size();
    chunks_.push_back(std::move(filling_));
    // Chunks go round: fresh memory for each would cost more than the copy.
    if (spare_.empty()) {
      filling_ = std::string();
      filling_.reserve(kChunk);
    } else {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  ended_ = last;
  lock.unlock();
  changed_.notify_all();
}

void TargetDecipher::Work() {
  for (;;) {
    std::string chunk;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopped_ || ended_ || !chunks_.empty(); });
      if (stopped_) return;
      if (chunks_.empty()) break;
      chunk = std::move(chunks_.front());
      chunks_.pop_front();
    }
    Decipher(chunk, false);
    {
      const std::lock_guard lock(mutex_);
      queued_ -= chunk.size();
      chunk.clear();
      spare_.push_back(std::move(chunk));
    }
    changed_.notify_all();
  }
  Complete();
}

void TargetDecipher::Decipher(std::string_view piece, bool last) {
  if (cipherFailure_) return;
  try {
    // Made with the first piece: a missing cipher key fails where the
    // deciphering step is logged, after the transfer.
    if (!cipher_) cipher_.emplace(CipherStream::Decrypt());
    Write(last ? cipher_->Finish() : cipher_->Update(piece));
  } catch (...) {
    cipherFailure_ = std::current_exception();
  }
}

void TargetDecipher::Write(std::string_view plain) {
  if (fileFailure_ || plain.empty()) return;
  try {
    // Made with the first bytes: a text that fails at once leaves no file.
    if (!file_) file_.emplace(target_);
    file_->Write(plain);
  } catch (...) {
    fileFailure_ = std::current_exception();
    file_.reset();
  }
}

}  // namespace varto
