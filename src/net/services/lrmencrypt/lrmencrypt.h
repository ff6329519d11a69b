// Credential encryption for the publisher's portal: RSAES-OAEP (SHA-1, MGF1 with SHA-1,
// empty label) under the portal's 2048-bit public key, built in. The client only
// encrypts; the portal holds the private key.
#pragma once
#include <cstdint>

const unsigned LRM_ENCRYPT_BYTES     = 256;   // the ciphertext, a big-endian integer
const unsigned LRM_MAX_MESSAGE_BYTES = 214;   // UTF-8 bytes of "first:second"

// Encrypts the UTF-8 form of first ":" second into dst and returns LRM_ENCRYPT_BYTES.
// dst must hold LRM_ENCRYPT_BYTES and the text at most LRM_MAX_MESSAGE_BYTES (both
// asserted: callers keep their fields within the limit). Each call draws a fresh seed,
// so two encryptions of one text differ.
unsigned LrmEncrypt (unsigned dstBytes, void * dst, const wchar_t first[], const wchar_t second[]);

// XORs the MGF1-SHA-1 mask of the seed into targetBytes bytes of target.
void LrmMgf1 (const void * seed, unsigned seedBytes, void * target, unsigned targetBytes);
