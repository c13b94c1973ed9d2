#pragma once
// The cipher text format of cipher_text.hpp over texts given in pieces, in
// memory bounded by the size of a piece, not of the text.
//
// TextEncryptor and TextDecryptor give, joined, exactly what EncryptText and DecryptText
// give for the whole. FileEncryptor and FileDecryptor add the whole-text rule
// (whole_text_stream.hpp) on the way in and, when deciphering, on the way out:
// the bytes the programs get from the whole-text calls for a file.
//
// Deciphering gives plain bytes before the tag at the end has been checked.
// They are not a result until Finish has returned: a text that is cut short,
// damaged or altered throws from Finish (or earlier) after bytes were given,
// and the caller must then discard everything it got. After a CipherError
// the object is of no further use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypt/aes_gcm.hpp"
#include "crypt/whole_text_stream.hpp"

namespace varto::crypt {

class TextEncryptor {
 public:
  TextEncryptor(const Key& key, const Nonce& nonce);

  // Appends the cipher text for the piece to out. Throws CipherError.
  void Update(std::string_view plain, std::string& out);
  // Appends the rest of the cipher text, its last line included.
  void Finish(std::string& out);

 private:
  // The header line and the nonce, before the first piece only.
  void WriteHeaderOnce(std::string& out);
  void Emit(std::string_view payload, bool last, std::string& out);
  void WriteGroups(std::string_view bytes, std::string& out);

  AesGcmEncryptor gcm_;
  Nonce nonce_;
  bool started_ = false;
  std::string carry_;  // fewer than 3 payload bytes not yet in base64
  std::size_t column_ = 0;
  std::string encrypted_;
};

class TextDecryptor {
 public:
  explicit TextDecryptor(const Key& key);

  // Appends the plain bytes the piece gives to out (not yet authenticated).
  // Throws CipherError as soon as the text is known not to be ours or not
  // to be base64.
  void Update(std::string_view cipherText, std::string& out);
  // Appends the last plain bytes and checks the tag. Throws CipherError with
  // the texts of DecryptText.
  void Finish(std::string& out);

 private:
  void ReadHeader(std::string_view& cipherText);
  void CheckHeader() const;
  void ReadBody(std::string_view cipherText, std::string& out);
  std::size_t DecodeLastGroup(std::string_view group, char* to);
  void TakePayload(std::string_view bytes, std::string& out);

  Key key_;
  bool inHeader_ = true;
  std::string header_;
  std::string base64_;       // room for a piece without blanks
  std::size_t pending_ = 0;  // characters in base64_, fewer than 4 between calls
  bool padded_ = false;      // the last group came: nothing may follow
  std::string decoded_;      // room for the bytes of a piece
  Nonce nonce_{};
  std::uint64_t payloadSize_ = 0;
  std::optional<AesGcmDecryptor> gcm_;
  std::string held_;  // the last bytes seen, the tag once the text ends
};

class FileEncryptor {
 public:
  FileEncryptor(const Key& key, const Nonce& nonce);
  void Update(std::string_view fileBytes, std::string& out);
  void Finish(std::string& out);

 private:
  WholeTextStream text_;
  TextEncryptor encryptor_;
  std::string lines_;
};

class FileDecryptor {
 public:
  explicit FileDecryptor(const Key& key);
  // The plain bytes it appends are not authenticated until Finish returns.
  void Update(std::string_view fileBytes, std::string& out);
  void Finish(std::string& out);

 private:
  bool cipherEnded_ = false;  // a NUL ended the cipher text
  TextDecryptor decryptor_;
  WholeTextStream plainText_;
};

}  // namespace varto::crypt
