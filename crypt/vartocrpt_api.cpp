// The exported C interface. Each thread keeps its last result and its last
// failure text, so a result stays valid until that thread's next call.
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/base/secure_wipe.hpp"
#include "crypt/aes_gcm.hpp"
#include "crypt/cipher_key.hpp"
#include "crypt/cipher_stream.hpp"
#include "crypt/cipher_text.hpp"
#include "crypt/vartocrpt.h"

namespace {

// A result may be a deciphered password: its memory is wiped before it is
// reused and when the caller asks. No destructor does it at thread end: one
// in a DLL's thread-local object can hang MinGW's thread exit.
thread_local std::string lastResult;
thread_local std::string lastError;
thread_local std::string keyFilePath;

// The operation's result, or null with the failure's text kept.
template <typename Operation>
auto Guarded(Operation operation) -> decltype(operation()) {
  try {
    return operation();
  } catch (const std::exception& error) {
    lastError = error.what();
  } catch (...) {
    lastError = "unknown failure";
  }
  return nullptr;
}

template <typename Operation>
const char* Run(Operation operation) {
  return Guarded([&] {
    // A failure leaves the last result as it was.
    std::string result = operation();
    varto::SecureWipe(lastResult);
    lastResult = std::move(result);
    return lastResult.c_str();
  });
}

}  // namespace

struct VartoCrptStream {
  VartoCrptStream(const varto::crypt::Key& key, const varto::crypt::Nonce& nonce)
      : cipher(std::in_place_type<varto::crypt::FileEncryptor>, key, nonce) {}
  explicit VartoCrptStream(const varto::crypt::Key& key)
      : cipher(std::in_place_type<varto::crypt::FileDecryptor>, key) {}

  std::variant<varto::crypt::FileEncryptor, varto::crypt::FileDecryptor> cipher;
  std::string output;
  std::string failure;  // once set, every further call fails with it
};

namespace {

template <typename Step>
const char* RunStep(VartoCrptStream* stream, std::size_t* outSize, Step step) {
  if (outSize != nullptr) *outSize = 0;
  if (stream == nullptr || outSize == nullptr) {
    lastError = "no stream or no output size";
    return nullptr;
  }
  if (!stream->failure.empty()) {
    lastError = stream->failure;
    return nullptr;
  }
  try {
    stream->output.clear();
    std::visit([&](auto& cipher) { step(cipher, stream->output); }, stream->cipher);
    *outSize = stream->output.size();
    return stream->output.c_str();
  } catch (const std::exception& error) {
    stream->failure = error.what();
  } catch (...) {
    stream->failure = "unknown failure";
  }
  stream->output.clear();
  lastError = stream->failure;
  return nullptr;
}

template <typename Make>
VartoCrptStream* NewStream(Make make) {
  return Guarded([&] { return make().release(); });
}

}  // namespace

extern "C" {

VARTOCRPT_API const char* EncryptStringPas(const char* text) {
  return Run([text] {
    varto::crypt::Key key = varto::crypt::LoadCipherKey();
    const varto::WipeAtExit wipeKey(key);
    varto::crypt::Nonce nonce;
    varto::crypt::RandomBytes(nonce);
    return varto::crypt::EncryptText(key, nonce, text != nullptr ? text : "");
  });
}

VARTOCRPT_API const char* DecryptStringPas(const char* text) {
  return Run([text] {
    varto::crypt::Key key = varto::crypt::LoadCipherKey();
    const varto::WipeAtExit wipeKey(key);
    return varto::crypt::DecryptText(key, text != nullptr ? text : "");
  });
}

VARTOCRPT_API VartoCrptStream* VartoCrptEncryptStream(void) {
  return NewStream([] {
    varto::crypt::Nonce nonce;
    varto::crypt::RandomBytes(nonce);
    varto::crypt::Key key = varto::crypt::LoadCipherKey();
    const varto::WipeAtExit wipeKey(key);
    return std::make_unique<VartoCrptStream>(key, nonce);
  });
}

VARTOCRPT_API VartoCrptStream* VartoCrptDecryptStream(void) {
  return NewStream([] {
    varto::crypt::Key key = varto::crypt::LoadCipherKey();
    const varto::WipeAtExit wipeKey(key);
    return std::make_unique<VartoCrptStream>(key);
  });
}

VARTOCRPT_API const char* VartoCrptStreamUpdate(VartoCrptStream* stream, const char* input,
                                                size_t size, size_t* outSize) {
  if (input == nullptr && size > 0) {
    if (outSize != nullptr) *outSize = 0;
    lastError = "no input";
    return nullptr;
  }
  const std::string_view piece(input != nullptr ? input : "", size);
  return RunStep(stream, outSize,
                 [piece](auto& cipher, std::string& out) { cipher.Update(piece, out); });
}

VARTOCRPT_API const char* VartoCrptStreamFinish(VartoCrptStream* stream, size_t* outSize) {
  return RunStep(stream, outSize, [](auto& cipher, std::string& out) { cipher.Finish(out); });
}

VARTOCRPT_API void VartoCrptStreamFree(VartoCrptStream* stream) {
  std::unique_ptr<VartoCrptStream> owned(stream);
}

VARTOCRPT_API const char* VartoCrptLastError(void) { return lastError.c_str(); }

VARTOCRPT_API void VartoCrptWipeResult(void) { varto::SecureWipe(lastResult); }

VARTOCRPT_API const char* VartoCrptKeyFilePath(void) {
  keyFilePath = varto::crypt::KeyFilePath();
  return keyFilePath.c_str();
}

}  // extern "C"
