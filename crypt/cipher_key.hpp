#pragma once
// The cipher key: 64 hexadecimal digits on the first line of a key file. The
// file is the one named by VARTOCRPT_KEY, else VartoCrpt.key beside the
// library file.
#include <string>
#include <string_view>

#include "crypt/aes_gcm.hpp"

namespace varto::crypt {

// Throws CipherError naming the path when the text is not a key.
Key ParseKeyText(std::string_view text, const std::string& path);

// The key file text for a key: its hexadecimal digits and a line end.
std::string FormatKeyText(const Key& key);

// The key file to use now (see above).
std::string KeyFilePath();

// Reads and parses the key file of KeyFilePath(); throws CipherError.
Key LoadCipherKey();

}  // namespace varto::crypt
