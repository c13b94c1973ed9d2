// Every test run gets a cipher key of its own, named in VARTOCRPT_KEY.
#include <gtest/gtest.h>

#include <fstream>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "crypt/aes_gcm.hpp"
#include "crypt/cipher_key.hpp"
#include "tests/unit/test_platform.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::string keyPath =
      varto::test::MakeScratchDirectory() + varto::kPathSeparator + "test.key";
  varto::crypt::Key key{};
  varto::crypt::RandomBytes(key);
  std::ofstream(varto::Utf8Path(keyPath), std::ios::binary) << varto::crypt::FormatKeyText(key);
  varto::test::SetEnvironmentValue("VARTOCRPT_KEY", keyPath);
  return RUN_ALL_TESTS();
}
