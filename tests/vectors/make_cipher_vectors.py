#!/usr/bin/env python3
"""Writes cipher_vectors.txt: known answers for the cipher text format.

Run by hand (python3 with the 'cryptography' package, e.g. Debian's
python3-cryptography), never in CI: it computes the expected texts with an
AES-GCM independent of ours, so our OpenSSL and CNG builds are both checked
against a third party. The "decrypt" vector uses a fresh random nonce, so each
run changes that one vector; the others are fixed.

    python3 make_cipher_vectors.py > cipher_vectors.txt

File format, one record after another:
    [name]            starts a record
    kind=encrypt      EncryptText with key and nonce gives exactly the cipher text
    kind=decrypt      DecryptText of the cipher text gives the plain text
    kind=raw          AesGcmEncrypt(key, nonce, aad, plain) gives encrypted
    key= nonce= aad= plain= encrypted=   hexadecimal bytes (may be empty)
    plain-pattern=N   plain text of N bytes, byte i = i % 251
    cipher=LINE       one line of the cipher text, without its CR LF
    cipher-size=N     instead of cipher lines: the length of the cipher text
    cipher-fnv1a64=H  and its 64-bit FNV-1a hash, 16 hex digits
Lines starting with '#' and blank lines are ignored.
"""

import base64
import os
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

HEADER = b"VARTOCRPT/1"
LINE_LENGTH = 76


def encrypt_text(key: bytes, nonce: bytes, plain: bytes) -> bytes:
    body = base64.b64encode(nonce + AESGCM(key).encrypt(nonce, plain, HEADER))
    lines = [HEADER] + [body[i : i + LINE_LENGTH] for i in range(0, len(body), LINE_LENGTH)]
    return b"".join(line + b"\r\n" for line in lines)


def fnv1a64(data: bytes) -> int:
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def pattern(size: int) -> bytes:
    return bytes(i % 251 for i in range(size))


def cipher_lines(text: bytes) -> list:
    assert text.endswith(b"\r\n")
    return ["cipher=" + line.decode("ascii") for line in text[:-2].split(b"\r\n")]


KEY = bytes.fromhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
NONCE = bytes.fromhex("a0a1a2a3a4a5a6a7a8a9aaab")
CZECH = "Příliš žluťoučký kůň úpěl ďábelské ódy".encode("cp1250")

# McGrew and Viega, "The Galois/Counter Mode of Operation", test cases 13,
# 14 and 16 (256-bit keys); the last one has additional data.
RAW = [
    ("gcm-test-case-13", "00" * 32, "00" * 12, "", "", "530f8afbc74536b9a963b4f1c4cb738b"),
    (
        "gcm-test-case-14",
        "00" * 32,
        "00" * 12,
        "",
        "00" * 16,
        "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919",
    ),
    (
        "gcm-test-case-16",
        "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
        "cafebabefacedbaddecaf888",
        "feedfacedeadbeeffeedfacedeadbeefabaddad2",
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
        "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
        "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662"
        "76fc6ece0f4e1768cddf8853bb2d551b",
    ),
]


def main() -> None:
    out = [
        "# Known answers for the VartoCrpt cipher text format and AES-256-GCM.",
        "# Made by make_cipher_vectors.py; do not edit by hand.",
    ]
    for name, key, nonce, aad, plain, encrypted in RAW:
        # The published answers, checked against the independent AES-GCM too.
        computed = AESGCM(bytes.fromhex(key)).encrypt(
            bytes.fromhex(nonce), bytes.fromhex(plain), bytes.fromhex(aad)
        )
        assert computed.hex() == encrypted, name
        out += ["", f"[{name}]", "kind=raw", f"key={key}", f"nonce={nonce}", f"aad={aad}"]
        out += [f"plain={plain}", f"encrypted={encrypted}"]

    texts = [
        ("empty", b""),
        ("czech-cp1250", CZECH),
        ("line-ends", b"a\r\nb\nc\rd\r\n"),
        ("nul-inside", b"ab\0cd"),
        # 57 bytes: nonce, text and tag fill exactly one 76-character line.
        ("one-full-line", bytes(range(0x41, 0x41 + 57 - 12 - 16))),
    ]
    for name, plain in texts:
        out += ["", f"[{name}]", "kind=encrypt", f"key={KEY.hex()}", f"nonce={NONCE.hex()}"]
        out += [f"plain={plain.hex()}"] + cipher_lines(encrypt_text(KEY, NONCE, plain))

    size = 1 << 20
    big = encrypt_text(KEY, NONCE, pattern(size))
    out += ["", "[one-mebibyte]", "kind=encrypt", f"key={KEY.hex()}", f"nonce={NONCE.hex()}"]
    out += [f"plain-pattern={size}", f"cipher-size={len(big)}", f"cipher-fnv1a64={fnv1a64(big):016x}"]

    # Made with a random nonce, as EncryptStringPas does; both builds must read it.
    plain = CZECH + b"\r\n" + b"second line\r\n"
    out += ["", "[random-nonce]", "kind=decrypt", f"key={KEY.hex()}", f"plain={plain.hex()}"]
    out += cipher_lines(encrypt_text(KEY, os.urandom(12), plain))

    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
