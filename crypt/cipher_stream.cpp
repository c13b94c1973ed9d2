#include "crypt/cipher_stream.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/base/secure_wipe.hpp"
#include "crypt/base64.hpp"
#include "crypt/base64_groups.hpp"
#include "crypt/byte_scan.hpp"
#include "crypt/cipher_error.hpp"
#include "crypt/cipher_text.hpp"

namespace varto::crypt {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A first line longer than this is not our header, whatever follows.
constexpr std::size_t kHeaderLimit = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view AsText(const std::uint8_t* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

TextEncryptor::TextEncryptor(const Key& key, const Nonce& nonce)
    : gcm_(key, nonce, kCipherHeader), nonce_(nonce) {}

void TextEncryptor::Update(std::string_view plain, std::string& out) {
  WriteHeaderOnce(out);
  encrypted_.clear();
  gcm_.Update(plain, encrypted_);
  Emit(encrypted_, false, out);
}

void TextEncryptor::Finish(std::string& out) {
  WriteHeaderOnce(out);
  encrypted_.clear();
  gcm_.Finish(encrypted_);
  Emit(encrypted_, true, out);
}

void TextEncryptor::WriteHeaderOnce(std::string& out) {
  if (started_) return;
  started_ = true;
  out.append(kCipherHeader).append(kLineEnd);
  Emit(AsText(nonce_.data(), nonce_.size()), false, out);
}

// Base64 straight into out, a line at a time: a line holds whole groups
// (76 characters are 19 groups of 3 bytes), so only a carry of fewer than 3
// bytes waits for the next piece.
void TextEncryptor::Emit(std::string_view payload, bool last, std::string& out) {
  if (!carry_.empty()) {
    const std::size_t taken = std::min(3 - carry_.size(), payload.size());
    carry_.append(payload.substr(0, taken));
    payload.remove_prefix(taken);
    if (carry_.size() == 3) {
      WriteGroups(carry_, out);
      carry_.clear();
    }
  }
  const std::size_t whole = payload.size() / 3 * 3;
  WriteGroups(payload.substr(0, whole), out);
  carry_.append(payload.substr(whole));
  if (!last) return;
  if (!carry_.empty()) {
    AppendBase64(carry_, out);
    column_ += 4;
    carry_.clear();
  }
  if (column_ > 0) out.append(kLineEnd);
  column_ = 0;
}

void TextEncryptor::WriteGroups(std::string_view bytes, std::string& out) {
  while (!bytes.empty()) {
    const std::size_t room = (kCipherLineLength - column_) / 4 * 3;
    const std::size_t taken = std::min(room, bytes.size());
    AppendBase64(bytes.substr(0, taken), out);
    bytes.remove_prefix(taken);
    column_ += taken / 3 * 4;
    if (column_ == kCipherLineLength) {
      out.append(kLineEnd);
      column_ = 0;
    }
  }
}

TextDecryptor::TextDecryptor(const Key& key) : key_(key) {}

void TextDecryptor::Update(std::string_view cipherText, std::string& out) {
  if (inHeader_) ReadHeader(cipherText);
  if (!inHeader_) ReadBody(cipherText, out);
}

void TextDecryptor::Finish(std::string& out) {
  if (inHeader_) {
    CheckHeader();
    inHeader_ = false;
  }
  if (pending_ > 0) throw CipherError(kNotBase64);
  if (payloadSize_ < kNonceSize + kTagSize) throw CipherError(kCutShort);
  Tag tag;
  held_.copy(reinterpret_cast<char*>(tag.data()), kTagSize);
  if (!gcm_->Finish(tag, out)) throw CipherError(kNotAuthentic);
}

// The header ends at the first CR or LF; the line end stays for the body,
// where it is a blank.
void TextDecryptor::ReadHeader(std::string_view& cipherText) {
  const std::size_t lineEnd = cipherText.find_first_of("\r\n");
  header_.append(cipherText.substr(0, lineEnd));
  if (header_.size() > kHeaderLimit) {
    // Blanks may trail without end; anything else this long is not ours.
    const std::string_view trimmed = TrimTrailingBlanks(header_);
    if (trimmed.size() > kHeaderLimit) CheckHeaderLine(trimmed);
    header_.resize(trimmed.size() + 1);
  }
  if (lineEnd == std::string_view::npos) {
    cipherText = {};
    return;
  }
  CheckHeader();
  inHeader_ = false;
  cipherText.remove_prefix(lineEnd);
}

void TextDecryptor::CheckHeader() const { CheckHeaderLine(TrimTrailingBlanks(header_)); }

// The blanks go first, then the piece's whole groups are decoded at once:
// line by line would cost more than the copy.
void TextDecryptor::ReadBody(std::string_view cipherText, std::string& out) {
  // Buffers that only grow: a piece's characters and bytes, not their sizes.
  if (base64_.size() < pending_ + cipherText.size()) base64_.resize(pending_ + cipherText.size());
  char* to = base64_.data() + pending_;
  const char* at = cipherText.data();
  const char* const end = at + cipherText.size();
  while (at < end) {
    const char* const run = SkipBytesAbove(at, end, ' ');
    std::memcpy(to, at, static_cast<std::size_t>(run - at));
    to += run - at;
    at = run;
    if (at == end) break;
    *to = *at;
    to += IsBlank(*at++) ? 0 : 1;
  }
  const auto size = static_cast<std::size_t>(to - base64_.data());
  if (padded_ && size > pending_) throw CipherError(kNotBase64);
  const std::size_t groups = size / 4;
  pending_ = size;
  if (groups == 0) return;
  if (decoded_.size() < groups * 3) decoded_.resize(groups * 3);
  std::size_t decoded = groups * 3;
  // Only the last group may hold padding.
  if (!DecodeBase64Groups(base64_.data(), groups, decoded_.data())) {
    if (!DecodeBase64Groups(base64_.data(), groups - 1, decoded_.data())) {
      throw CipherError(kNotBase64);
    }
    decoded =
        (groups - 1) * 3 + DecodeLastGroup(std::string_view(base64_).substr((groups - 1) * 4, 4),
                                           decoded_.data() + (groups - 1) * 3);
  }
  pending_ = size - groups * 4;
  std::memmove(base64_.data(), base64_.data() + groups * 4, pending_);
  if (padded_ && pending_ > 0) throw CipherError(kNotBase64);
  TakePayload(std::string_view(decoded_.data(), decoded), out);
}

// A last group, which padding may end; the bytes written to `to`.
std::size_t TextDecryptor::DecodeLastGroup(std::string_view group, char* to) {
  const std::optional<std::string> bytes = Base64Decode(group);
  if (!bytes) throw CipherError(kNotBase64);
  padded_ = group.back() == '=';
  return bytes->copy(to, bytes->size());
}

// The payload is the nonce, the cipher bytes and the tag; until the text
// ends, any of the last 16 bytes may be the tag, so they wait.
void TextDecryptor::TakePayload(std::string_view bytes, std::string& out) {
  if (payloadSize_ < kNonceSize) {
    const auto have = static_cast<std::size_t>(payloadSize_);  // below kNonceSize here
    const std::size_t taken = std::min(kNonceSize - have, bytes.size());
    bytes.copy(reinterpret_cast<char*>(nonce_.data()) + have, taken);
    bytes.remove_prefix(taken);
    payloadSize_ += taken;
    if (payloadSize_ < kNonceSize) return;
    gcm_.emplace(key_, nonce_, kCipherHeader);
    SecureWipe(key_);  // the cipher holds what it needs
  }
  payloadSize_ += bytes.size();
  if (bytes.size() >= kTagSize) {
    gcm_->Update(held_, out);
    gcm_->Update(bytes.substr(0, bytes.size() - kTagSize), out);
    held_.assign(bytes.substr(bytes.size() - kTagSize));
    return;
  }
  held_.append(bytes);
  if (held_.size() > kTagSize) {
    const std::size_t ready = held_.size() - kTagSize;
    gcm_->Update(std::string_view(held_).substr(0, ready), out);
    held_.erase(0, ready);
  }
}

FileEncryptor::FileEncryptor(const Key& key, const Nonce& nonce) : encryptor_(key, nonce) {}

void FileEncryptor::Update(std::string_view fileBytes, std::string& out) {
  lines_.clear();
  text_.Update(fileBytes, lines_);
  encryptor_.Update(lines_, out);
}

void FileEncryptor::Finish(std::string& out) {
  lines_.clear();
  text_.Finish(lines_);
  encryptor_.Update(lines_, out);
  encryptor_.Finish(out);
}

FileDecryptor::FileDecryptor(const Key& key) : decryptor_(key) {}

// Line ends are blanks to the decryptor, so of the whole-text rule on the cipher
// text only the end at a NUL changes what it reads.
void FileDecryptor::Update(std::string_view fileBytes, std::string& out) {
  if (cipherEnded_) return;
  const std::size_t nul = fileBytes.find('\0');
  cipherEnded_ = nul != std::string_view::npos;
  const std::size_t at = out.size();
  decryptor_.Update(fileBytes.substr(0, nul), out);
  plainText_.UpdateInPlace(out, at);
}

void FileDecryptor::Finish(std::string& out) {
  const std::size_t at = out.size();
  decryptor_.Finish(out);
  plainText_.UpdateInPlace(out, at);
  plainText_.Finish(out);
}

}  // namespace varto::crypt
