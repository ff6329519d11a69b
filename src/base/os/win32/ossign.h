// Code signing: who signed a program file, checked the way Authenticode defines it, so
// that code the program writes out of its archive (the login library, a new copy of the
// program) runs only when the program's own signer made it.
//
// The check is the program's own rather than WinVerifyTrust's: the file's image digest
// (SHA-256 over the file less its checksum, certificate-table entry and certificate
// table, which must end the file) must equal the signed one; the signed attributes must
// carry the digest of the signed content, and the signature over them must verify with
// the signer's certificate from the signature. Whether the signer chains to a trusted
// root is not asked: a file counts as the program's when its signer's certificate is the
// running program's, byte for byte.
//
// Any thread; no shared state but the running program's signer, read once.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

enum EOsSign {
    OS_SIGN_OK,
    OS_SIGN_READ_FAILED,          // the file could not be read whole
    OS_SIGN_UNSIGNED,             // no certificate table
    OS_SIGN_MALFORMED,            // not a PE file, or a table out of place
    OS_SIGN_UNSUPPORTED,          // a digest other than SHA-256
    OS_SIGN_BAD_DIGEST,           // the file is not what was signed
    OS_SIGN_BAD_SIGNATURE,        // the signature does not verify
    OS_SIGN_PROGRAM_UNSIGNED,     // the running program has no valid signature
    OS_SIGN_OTHER_SIGNER,         // signed, but not by the running program's signer
    OS_SIGN_RESULTS
};

// "ok", "unsigned", ... for log lines.
const char * OsSignResultName (unsigned result);

// Checks the file behind handle (read from its start; the caller keeps writers out) and
// copies its signer's encoded certificate.
unsigned OsSignGetSigner (void * file, TArray<uint8_t> * signerCert);
// The same over bytes in memory.
unsigned OsSignGetSignerOfImage (const void * image, unsigned bytes, TArray<uint8_t> * signerCert);
// OS_SIGN_OK when the file is validly signed by the running program's signer.
unsigned OsSignCheckSameSigner (void * file);
// OS_SIGN_OK when the file is validly signed by the signer whose encoded certificate is
// given (OS_SIGN_PROGRAM_UNSIGNED for none: no signer to compare with).
unsigned OsSignCheckSigner (void * file, const TArray<uint8_t> & signerCert);
// The running program's signer: OS_SIGN_OK with its encoded certificate, or why not.
unsigned OsSignGetProgramSigner (TArray<uint8_t> * signerCert);
// The same over a program image in memory.
unsigned OsSignCheckSameSignerOfImage (const void * image, unsigned bytes);
