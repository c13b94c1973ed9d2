// The exported C interface. Each thread keeps its last result and its last
// failure text, so a result stays valid until that thread's next call.
#include <exception>
#include <string>

#include "aes_gcm.hpp"
#include "cipher_key.hpp"
#include "cipher_text.hpp"
#include "vartocrpt.h"

namespace {

thread_local std::string lastResult;
thread_local std::string lastError;

template <typename Operation>
const char* Run(Operation operation) {
  try {
    lastResult = operation();
    return lastResult.c_str();
  } catch (const std::exception& error) {
    lastError = error.what();
  } catch (...) {
    lastError = "unknown failure";
  }
  return nullptr;
}

}  // namespace

extern "C" {

VARTOCRPT_API const char* EncryptStringPas(const char* text) {
  return Run([text] {
    const varto::crypt::Key key = varto::crypt::LoadCipherKey();
    varto::crypt::Nonce nonce;
    varto::crypt::RandomBytes(nonce);
    return varto::crypt::SealText(key, nonce, text != nullptr ? text : "");
  });
}

VARTOCRPT_API const char* DecryptStringPas(const char* text) {
  return Run([text] {
    return varto::crypt::OpenText(varto::crypt::LoadCipherKey(), text != nullptr ? text : "");
  });
}

VARTOCRPT_API const char* VartoCrptLastError(void) { return lastError.c_str(); }

}  // extern "C"
