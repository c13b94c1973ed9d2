#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <vector>

#include "crypt/aes_gcm.hpp"
#include "crypt/big_endian.hpp"
#include "crypt/cipher_error.hpp"
#include "crypt/ghash.hpp"
#include "platform/win/unique_handle.hpp"

namespace varto::crypt {
namespace {

inline void CloseAlgorithm(BCRYPT_ALG_HANDLE handle) { ::BCryptCloseAlgorithmProvider(handle, 0); }
inline void DestroyKey(BCRYPT_KEY_HANDLE handle) { ::BCryptDestroyKey(handle); }
using UniqueAlgorithm = win::UniqueHandle<BCRYPT_ALG_HANDLE, CloseAlgorithm>;
using UniqueKey = win::UniqueHandle<BCRYPT_KEY_HANDLE, DestroyKey>;

void Check(NTSTATUS status, const char* step) {
  if (status < 0) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
    throw CipherError(std::string("AES-GCM ") + step + " failed: NTSTATUS " + code);
  }
}

ULONG CheckedLength(std::size_t size) {
  if (size > ULONG_MAX / 2) throw CipherError("AES-GCM: text too long");
  return static_cast<ULONG>(size);
}

PUCHAR Bytes(const std::uint8_t* bytes) { return const_cast<PUCHAR>(bytes); }

UniqueKey MakeKey(UniqueAlgorithm& algorithm, const Key& key, const wchar_t* mode) {
  Check(::BCryptOpenAlgorithmProvider(algorithm.Put(), BCRYPT_AES_ALGORITHM, nullptr, 0),
        "provider");
  Check(::BCryptSetProperty(algorithm.Get(), BCRYPT_CHAINING_MODE,
                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)),
                            static_cast<ULONG>((std::wcslen(mode) + 1) * sizeof(wchar_t)), 0),
        "mode");
  UniqueKey handle;
  Check(::BCryptGenerateSymmetricKey(algorithm.Get(), handle.Put(), nullptr, 0, Bytes(key.data()),
                                     static_cast<ULONG>(key.size()), 0),
        "key");
  return handle;
}

// GCM of NIST SP 800-38D from AES-ECB blocks and our GHASH, as
// Wine's bcrypt ignores BCRYPT_AUTH_MODE_CHAIN_CALLS_FLAG.
class GcmStream {
 public:
  GcmStream(const Key& key, const Nonce& nonce, std::string_view aad)
      : handle_(MakeKey(algorithm_, key, BCRYPT_CHAIN_MODE_ECB)), ghash_(Encrypted(Block{})) {
    std::copy(nonce.begin(), nonce.end(), j0_.begin());
    j0_[15] = 1;  // J0 = nonce || 0^31 || 1
    tagMask_ = Encrypted(j0_);
    ghash_.Update(aad);
    ghash_.Pad();
    aadSize_ = aad.size();
  }
  GcmStream(const GcmStream&) = delete;
  GcmStream& operator=(const GcmStream&) = delete;

  // C = P xor the key stream; GHASH always takes the cipher bytes.
  void Update(bool encrypt, std::string_view input, std::string& out) {
    if (input.size() > kMaxTextSize - textSize_) throw CipherError("AES-GCM: text too long");
    if (!encrypt) ghash_.Update(input);
    const std::size_t at = out.size();
    out.resize(at + input.size());
    for (std::size_t done = 0; done < input.size();) {
      if (used_ == keyStream_.size()) Refill(input.size() - done);
      const std::size_t size = std::min(keyStream_.size() - used_, input.size() - done);
      for (std::size_t i = 0; i < size; ++i) {
        out[at + done + i] = static_cast<char>(input[done + i] ^ keyStream_[used_ + i]);
      }
      used_ += size;
      done += size;
    }
    if (encrypt) ghash_.Update(std::string_view(out).substr(at));
    textSize_ += input.size();
  }

  // T = E(K, J0) xor GHASH(A padded, C padded, len(A) || len(C) in bits).
  Tag MakeTag() {
    ghash_.Pad();
    std::array<char, 16> lengths{};
    StoreBigEndian(aadSize_ * 8, lengths.data());
    StoreBigEndian(textSize_ * 8, lengths.data() + 8);
    ghash_.Update(std::string_view(lengths.data(), lengths.size()));
    const Block hash = ghash_.Digest();
    Tag tag;
    for (std::size_t i = 0; i < tag.size(); ++i) {
      tag[i] = static_cast<std::uint8_t>(hash[i] ^ tagMask_[i]);
    }
    return tag;
  }

 private:
  // Counter blocks enciphered per CNG call, so large texts cost few calls.
  static constexpr std::size_t kBatchBlocks = 4096;
  // The counter's 32 bits give 2^32 - 2 blocks of text.
  static constexpr std::uint64_t kMaxTextSize = ((std::uint64_t{1} << 32) - 2) * 16;

  void EncryptBlocks(const std::uint8_t* input, std::uint8_t* output, std::size_t blocks) {
    const ULONG size = CheckedLength(blocks * 16);
    ULONG written = 0;
    Check(::BCryptEncrypt(handle_.Get(), Bytes(input), size, nullptr, nullptr, 0, output, size,
                          &written, 0),
          "encrypt");
    if (written != size) throw CipherError("AES-GCM encrypt failed: short output");
  }

  Block Encrypted(const Block& block) {
    Block result;
    EncryptBlocks(block.data(), result.data(), 1);
    return result;
  }

  // The key stream for the next counter blocks, each inc32 of the one before
  // from inc32(J0): what the piece asks for, and twice as many as last time
  // (up to a batch) so that small pieces do not cost a CNG call each.
  void Refill(std::size_t wanted) {
    const std::size_t blocks =
        std::min(std::max((wanted + 15) / 16, keyStream_.size() / 16 * 2), kBatchBlocks);
    counters_.resize(blocks * 16);
    for (std::size_t i = 0; i < blocks; ++i) {
      ++counter_;
      std::copy(j0_.begin(), j0_.begin() + 12, counters_.data() + i * 16);
      StoreBigEndian(counter_, counters_.data() + i * 16 + 12, 4);
    }
    keyStream_.resize(counters_.size());
    EncryptBlocks(counters_.data(), keyStream_.data(), blocks);
    used_ = 0;
  }

  UniqueAlgorithm algorithm_;
  UniqueKey handle_;
  Ghash ghash_;
  Block j0_{};
  Block tagMask_{};
  std::uint32_t counter_ = 1;  // J0's low 32 bits; wraps as inc32 does
  std::vector<std::uint8_t> counters_;
  std::vector<std::uint8_t> keyStream_;
  std::size_t used_ = 0;
  std::uint64_t aadSize_ = 0;
  std::uint64_t textSize_ = 0;
};

}  // namespace

struct AesGcmEncryptor::State : GcmStream {
  using GcmStream::GcmStream;
};

AesGcmEncryptor::AesGcmEncryptor(const Key& key, const Nonce& nonce, std::string_view aad)
    : state_(std::make_unique<State>(key, nonce, aad)) {}

AesGcmEncryptor::~AesGcmEncryptor() = default;

void AesGcmEncryptor::Update(std::string_view plain, std::string& out) {
  state_->Update(true, plain, out);
}

void AesGcmEncryptor::Finish(std::string& out) {
  const Tag tag = state_->MakeTag();
  out.append(reinterpret_cast<const char*>(tag.data()), tag.size());
}

struct AesGcmDecryptor::State : GcmStream {
  using GcmStream::GcmStream;
};

AesGcmDecryptor::AesGcmDecryptor(const Key& key, const Nonce& nonce, std::string_view aad)
    : state_(std::make_unique<State>(key, nonce, aad)) {}

AesGcmDecryptor::~AesGcmDecryptor() = default;

void AesGcmDecryptor::Update(std::string_view encrypted, std::string& out) {
  state_->Update(false, encrypted, out);
}

// Nothing is left to give: the text was all given in Update.
bool AesGcmDecryptor::Finish(const Tag& tag, std::string& /*out*/) {
  const Tag expected = state_->MakeTag();
  // Constant time: every byte is compared whatever the first difference.
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    difference = static_cast<std::uint8_t>(difference | (tag[i] ^ expected[i]));
  }
  return difference == 0;
}

void RandomBytes(std::span<std::uint8_t> buffer) {
  Check(::BCryptGenRandom(nullptr, buffer.data(), CheckedLength(buffer.size()),
                          BCRYPT_USE_SYSTEM_PREFERRED_RNG),
        "random");
}

}  // namespace varto::crypt
