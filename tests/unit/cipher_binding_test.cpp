// The cipher library's C interface and the core's C++ binding, through the
// real shared library and real key files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "common/cipher/cipher.hpp"
#include "crypt/cipher_key.hpp"
#include "crypt/vartocrpt.h"
#include "tests/unit/key_file_override.hpp"
#include "tests/unit/test_platform.hpp"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// "Příliš žluťoučký kůň úpěl ďábelské ódy" in Windows-1250, as two lines.
const std::string kCzech =
    "P\xf8\xed\x6c\x69\x9a \x9e\x6c\x75\x9d\x6f\x75\xe8\x6b\xfd \x6b\xf9\xf2\r\n"
    "\xfa\x70\xec\x6c \xef\xe1\x62\x65\x6c\x73\x6b\xe9 \xf3\x64\x79\r\n";

// A std::string cannot be built from a null pointer, so a failed call becomes a visible "(null)"
// and the comparison fails readably.
std::string Copy(const char* result) { return result != nullptr ? result : "(null)"; }

// The reason of the CipherError the call throws.
std::string ReasonOf(const std::function<void()>& call) {
  // Other exception types pass through and fail the test. When nothing is thrown, the failure is
  // recorded and an empty reason returned, so the caller carries on.
  try {
    call();
  } catch (const varto::crypt::CipherError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no CipherError";
  return {};
}

TEST(CipherBinding, RoundTripsThroughTheLibrary) {
  for (const std::string& plain : {std::string(), kCzech}) {
    SCOPED_TRACE(plain.empty() ? "empty" : "Czech");
    // Unqualified names here are the library's C functions; those with varto:: are the binding.
    const char* encrypted = EncryptStringPas(plain.c_str());
    ASSERT_NE(encrypted, nullptr) << VartoCrptLastError();
    // Copied at once, because the next call on this thread may overwrite the library's text.
    const std::string cipherText = encrypted;
    EXPECT_THAT(cipherText, StartsWith("VARTOCRPT/1\r\n"));
    EXPECT_EQ(Copy(DecryptStringPas(cipherText.c_str())), plain);

    const std::string bound = varto::EncryptStringPas(plain);
    EXPECT_NE(bound, cipherText);  // a fresh nonce each time
    EXPECT_EQ(varto::DecryptStringPas(bound), plain);
  }
}

TEST(CipherBinding, ResultLastsUntilTheNextCallOnTheSameThread) {
  // The failure comes first so that its message is already there when the later success, and then
  // the other thread, could disturb it.
  ASSERT_EQ(DecryptStringPas("not ours"), nullptr);
  const std::string mainError = VartoCrptLastError();
  const char* mainResult = EncryptStringPas("main thread");
  ASSERT_NE(mainResult, nullptr);
  const std::string mainCopy = mainResult;

  std::string otherCopy;
  std::string otherError;
  // The other thread fails for a different reason, version 9, so that a shared message would show.
  // Its copies are read only after the join, which is why they need no lock.
  std::thread other([&] {
    const char* result = EncryptStringPas("other thread");
    otherCopy = Copy(result);
    EXPECT_EQ(DecryptStringPas("VARTOCRPT/9\r\n"), nullptr);
    otherError = VartoCrptLastError();
    // The failure left this thread's earlier result alone.
    EXPECT_EQ(Copy(result), otherCopy);
  });
  other.join();

  EXPECT_EQ(std::string(mainResult), mainCopy);
  EXPECT_EQ(VartoCrptLastError(), mainError);
  EXPECT_THAT(mainError, HasSubstr("not a VartoCrpt"));
  EXPECT_THAT(otherError, HasSubstr("version 9"));
  EXPECT_EQ(varto::DecryptStringPas(mainCopy), "main thread");
  EXPECT_EQ(varto::DecryptStringPas(otherCopy), "other thread");
}

TEST(CipherBinding, GarbageFailsWithTheLibrarysReason) {
  // Each text gets further than the one before: nothing, no header, a header with characters
  // outside Base64, and valid Base64 that holds just 3 bytes. The binding must pass on the same
  // reason as the C interface.
  for (const char* garbage : {"", "hello", "VARTOCRPT/1\r\n!!!!\r\n", "VARTOCRPT/1\r\nAAAA\r\n"}) {
    SCOPED_TRACE(garbage);
    EXPECT_EQ(DecryptStringPas(garbage), nullptr);
    const std::string reason = VartoCrptLastError();
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(ReasonOf([garbage] { varto::DecryptStringPas(garbage); }), reason);
  }
}

TEST(CipherBinding, MissingOrBadKeyFileFailsNamingThePath) {
  // Encrypted before any override, so that the failures below come from the key file and not from
  // the text.
  const std::string cipherText = varto::EncryptStringPas("made with the good key");
  const std::string directory = varto::test::MakeScratchDirectory();
  struct Case {
    const char* name;
    const char* file;
    const char* content;  // null: no file
  };
  // The first name has letters outside ASCII, and the message must give them back unchanged. Its
  // \x63 is a plain c: written as a letter, it would be read as one more digit of the escape
  // before it.
  const std::vector<Case> cases = {
      {"missing", "chyb\xc4\x9bj\xc3\xad\x63\xc3\xad.key", nullptr},
      {"too short", "short.key", "0123456789abcdef\n"},
      {"empty", "empty.key", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = directory + varto::kPathSeparator + c.file;
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before the library reads it.
    if (c.content != nullptr) std::ofstream(varto::Utf8Path(path), std::ios::binary) << c.content;
    // Holds for this round only; the decryption after the loop depends on the earlier key being
    // back.
    const varto::test::KeyFileOverride useIt(path);

    EXPECT_EQ(EncryptStringPas("text"), nullptr);
    EXPECT_THAT(VartoCrptLastError(), HasSubstr(path));
    EXPECT_EQ(DecryptStringPas(cipherText.c_str()), nullptr);
    EXPECT_THAT(VartoCrptLastError(), HasSubstr(path));
    EXPECT_THAT(ReasonOf([] { varto::EncryptStringPas("text"); }), HasSubstr(path));
    EXPECT_THAT(ReasonOf([&] { varto::DecryptStringPas(cipherText); }), HasSubstr(path));
  }
  // Back on the run's own key, the text opens again.
  EXPECT_EQ(varto::DecryptStringPas(cipherText), "made with the good key");
}

}  // namespace
