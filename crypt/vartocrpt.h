/* VartoCrpt: the string cipher library of FTPVarto.
 *
 * Both functions take a zero-terminated 8-bit text and return a pointer to the
 * library's own zero-terminated text, valid until the next call of either
 * function on the same thread; the caller copies it and never frees it.
 * A null result means failure; VartoCrptLastError then says why. */
#ifndef VARTOCRPT_H
#define VARTOCRPT_H

#if defined(_WIN32)
#if defined(VARTOCRPT_BUILDING)
#define VARTOCRPT_API __declspec(dllexport)
#else
#define VARTOCRPT_API __declspec(dllimport)
#endif
#else
#define VARTOCRPT_API __attribute__((visibility("default")))
#endif

#include <stddef.h>  // NOLINT(modernize-deprecated-headers): also a C header

#ifdef __cplusplus
extern "C" {
#endif

/* Enciphers the text with AES-256-GCM under a fresh nonce; the result is the
   cipher text as CR LF terminated lines. */
VARTOCRPT_API const char* EncryptStringPas(const char* text);

/* Deciphers a text made by EncryptStringPas. Line ends and whitespace at line
   ends are ignored. A text that is not ours, damaged or altered gives null. */
VARTOCRPT_API const char* DecryptStringPas(const char* text);

/* Streams: the same cipher for texts too large to hold at once, such as
   files, given and taken in pieces.

   An encrypt stream takes the bytes of a file and gives the cipher text that
   EncryptStringPas gives for the file's whole text: a NUL ends the text, and
   CR, LF and CR LF each become CR LF after every line, the last included.
   A decrypt stream takes anything DecryptStringPas takes and gives the whole
   text of the plain text, as above.

   A decrypt stream gives plain bytes BEFORE they are authenticated. They are
   no result until VartoCrptStreamFinish has succeeded: keep them apart (a
   temporary file) and throw them away when any call of the stream fails.

   Update and Finish return the output of the call, *outSize bytes (often
   none) at a pointer that stays valid until the next call on the same
   stream; null means failure, and VartoCrptLastError says why. After a
   failure the stream fails every further call; free it. One stream must not
   be used from two threads at once. */
typedef struct VartoCrptStream VartoCrptStream;  // NOLINT(modernize-use-using): C

/* A new stream under the key file's key (a fresh nonce when enciphering);
   null on failure. */
VARTOCRPT_API VartoCrptStream* VartoCrptEncryptStream(void);
VARTOCRPT_API VartoCrptStream* VartoCrptDecryptStream(void);

/* Takes the next size bytes of the input (input may be null when size is 0). */
VARTOCRPT_API const char* VartoCrptStreamUpdate(VartoCrptStream* stream, const char* input,
                                                size_t size, size_t* outSize);

/* Ends the input and gives the last output; a decrypt stream checks the
   authentication tag here. */
VARTOCRPT_API const char* VartoCrptStreamFinish(VartoCrptStream* stream, size_t* outSize);

/* Frees the stream; null is allowed. */
VARTOCRPT_API void VartoCrptStreamFree(VartoCrptStream* stream);

/* Text of the last failure on the calling thread ("" when none). */
VARTOCRPT_API const char* VartoCrptLastError(void);

/* Wipes the calling thread's last result of EncryptStringPas or
   DecryptStringPas once the caller has copied it: it may hold a password. */
VARTOCRPT_API void VartoCrptWipeResult(void);

/* The path of the cipher key file the library reads (VARTOCRPT_KEY, else
   VartoCrpt.key beside the library), valid until the calling thread's next
   call of this function. */
VARTOCRPT_API const char* VartoCrptKeyFilePath(void);

#ifdef __cplusplus
}
#endif

#endif
