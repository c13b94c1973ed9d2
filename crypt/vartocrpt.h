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

#ifdef __cplusplus
extern "C" {
#endif

/* Enciphers the text with AES-256-GCM under a fresh nonce; the result is the
   cipher text as CR LF terminated lines. */
VARTOCRPT_API const char* EncryptStringPas(const char* text);

/* Deciphers a text made by EncryptStringPas. Line ends and whitespace at line
   ends are ignored. A text that is not ours, damaged or altered gives null. */
VARTOCRPT_API const char* DecryptStringPas(const char* text);

/* Text of the last failure on the calling thread ("" when none). */
VARTOCRPT_API const char* VartoCrptLastError(void);

#ifdef __cplusplus
}
#endif

#endif
