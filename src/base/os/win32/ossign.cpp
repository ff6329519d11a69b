// Authenticode signatures, checked with crypt32's message functions and the program's
// own SHA-256. WinVerifyTrust is not used: it also demands a trusted root, which the
// program does not need (the signer is compared with its own), and Wine's does not
// promise to compare the image digest. The digest and the signed attributes are
// compared here on every system.
#include <windows.h>
#include <wincrypt.h>
#include <cstring>
#include "base/os/win32/ossign.h"
#include "base/os/win32/oscritsect.h"
#include "base/crypt/cptsha.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

const unsigned MAX_IMAGE_BYTES       = 64 << 20;
const unsigned DOS_LFANEW_OFFSET     = 0x3C;
const unsigned COFF_HEADER_BYTES     = 20;
const uint16_t PE32_MAGIC            = 0x10B;
const uint16_t PE32_PLUS_MAGIC       = 0x20B;
const unsigned CHECKSUM_OFFSET       = 64;      // in the optional header
const unsigned DIRECTORIES_PE32      = 96;      // the data directories, in the optional header
const unsigned DIRECTORIES_PE32_PLUS = 112;
const unsigned DIRECTORY_SECURITY    = 4;
const unsigned WIN_CERT_HEADER_BYTES = 8;
const uint16_t WIN_CERT_REVISION_2   = 0x0200;
const uint16_t WIN_CERT_PKCS_SIGNED  = 0x0002;
const DWORD    ENCODING              = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

const char SPC_INDIRECT_DATA[]       = "1.3.6.1.4.1.311.2.1.4";
const char OID_SHA256[]              = "2.16.840.1.101.3.4.2.1";
// SignedDigests matches this against the raw message, tag and length byte included, while crypt32
// names the algorithm as dotted text.
const uint8_t DER_OID_SHA256[]       = { 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01 };

// Indexed by the result code, so the rows must follow the order of EOsSign; the assertion below
// catches a missing row but not two swapped ones.
const char * const s_names[] = {
    "ok",                       // OS_SIGN_OK
    "unreadable",               // OS_SIGN_READ_FAILED
    "unsigned",                 // OS_SIGN_UNSIGNED
    "malformed",                // OS_SIGN_MALFORMED
    "unsupported digest",       // OS_SIGN_UNSUPPORTED
    "image digest mismatch",    // OS_SIGN_BAD_DIGEST
    "bad signature",            // OS_SIGN_BAD_SIGNATURE
    "program unsigned",         // OS_SIGN_PROGRAM_UNSIGNED
    "another signer",           // OS_SIGN_OTHER_SIGNER
};
static_assert(ARRSIZE(s_names) == OS_SIGN_RESULTS, "s_names out of step with EOsSign");

// One DER element: its tag, and where its body lies.
struct Der {
    uint8_t         tag;
    // Points into the buffer that was parsed; nothing is copied, so the buffer must outlive the
    // element.
    const uint8_t * body;
    unsigned        bytes;
    const uint8_t * next;       // behind the element
};

// Reads the element at p (definite lengths of up to four bytes); false past end.
bool DerRead (const uint8_t * p, const uint8_t * end, Der * der) {
    if (end - p < 2)
        return false;
    der->tag = p[0];
    unsigned length = p[1];
    p += 2;
    // A set top bit means that the low seven bits count the length bytes that follow, highest
    // first: 82 01 00 has two of them and gives 256. A count of 0 is the indefinite form and is
    // refused.
    if (length & 0x80) {
        const unsigned lengthBytes = length & 0x7F;
        if (!lengthBytes || lengthBytes > 4 || (unsigned)(end - p) < lengthBytes)
            return false;
        length = 0;
        for (unsigned i = 0; i < lengthBytes; ++i)
            length = length << 8 | *p++;
    }
    // Comparing with the bytes left, rather than forming p + length first, keeps a huge length
    // from wrapping the pointer.
    if ((unsigned)(end - p) < length)
        return false;
    der->body  = p;
    der->bytes = length;
    der->next  = p + length;
    return true;
}

void Sha256 (const void * data, unsigned bytes, uint8_t digest[SHA256_DIGEST_BYTES]) {
    Sha256Info info;
    Sha256Init(&info);
    Sha256Update(&info, data, bytes);
    Sha256Final(&info, digest);
}

// Where the signature lies, and the digest of everything else.
unsigned ImageDigest (const uint8_t * image, unsigned bytes, uint8_t digest[SHA256_DIGEST_BYTES],
    unsigned * certOffset, unsigned * certBytes) {
    if (bytes < DOS_LFANEW_OFFSET + 4 || image[0] != 'M' || image[1] != 'Z')
        return OS_SIGN_MALFORMED;
    const unsigned pe = MemGetLe32(image + DOS_LFANEW_OFFSET);
    // pe > bytes is tested first so that bytes - pe cannot wrap. The 2 extra bytes cover the magic
    // read next.
    if (pe > bytes || bytes - pe < 4 + COFF_HEADER_BYTES + 2 || memcmp(image + pe, "PE\0\0", 4))
        return OS_SIGN_MALFORMED;
    const unsigned optional = pe + 4 + COFF_HEADER_BYTES;
    const uint16_t magic = (uint16_t)MemGetLe16(image + optional);
    if (magic != PE32_MAGIC && magic != PE32_PLUS_MAGIC)
        return OS_SIGN_MALFORMED;
    const unsigned directories = optional + (magic == PE32_MAGIC ? DIRECTORIES_PE32 : DIRECTORIES_PE32_PLUS);
    // Directory entries take eight bytes each, so the certificate entry starts 32 bytes in:
    // optional + 128 for PE32, optional + 144 for PE32+.
    const unsigned entry = directories + DIRECTORY_SECURITY * 8;
    // The dword just before the directories counts them; it must be at least 5 for entry 4 to
    // exist. The size test comes first and keeps that read inside the image.
    if (entry + 8 > bytes || MemGetLe32(directories - 4 + image) <= DIRECTORY_SECURITY)
        return OS_SIGN_MALFORMED;
    const unsigned checksum = optional + CHECKSUM_OFFSET;
    *certOffset = MemGetLe32(image + entry);
    *certBytes  = MemGetLe32(image + entry + 4);
    if (!*certOffset || !*certBytes)
        return OS_SIGN_UNSIGNED;
    // The table must end the file: bytes behind it would be covered by nothing.
    if (*certOffset < entry + 8 || *certOffset > bytes || bytes - *certOffset != *certBytes)
        return OS_SIGN_MALFORMED;
    // Three ranges are hashed around two gaps. With pe = 0x80 in a PE32+ file, optional is 0x98,
    // checksum 0xD8 and entry 0x128, so the ranges are 0 to 0xD7, 0xDC to 0x127, and 0x130 up to
    // the table. Signing a file changes both gaps and adds the table, so the signed digest cannot
    // include them.
    Sha256Info info;
    Sha256Init(&info);
    Sha256Update(&info, image, checksum);
    Sha256Update(&info, image + checksum + 4, entry - checksum - 4);
    Sha256Update(&info, image + entry + 8, *certOffset - entry - 8);
    Sha256Final(&info, digest);
    return OS_SIGN_OK;
}

// The signed content (SpcIndirectDataContent): its SHA-256 image digest, and the digest
// of its body that the signed attributes must carry.
unsigned SignedDigests (const uint8_t * content, unsigned bytes, const uint8_t ** imageDigest,
    uint8_t contentDigest[SHA256_DIGEST_BYTES]) {
    const uint8_t * end = content + bytes;
    // The nesting walked here is outer { data, digestInfo { algorithm { oid, ... }, value } }.
    // Each child is read against its parent's end, so an inner length cannot reach past the
    // element that holds it.
    Der outer, data, digestInfo, algorithm, oid, value;
    if (!DerRead(content, end, &outer) || outer.tag != 0x30)
        return OS_SIGN_MALFORMED;
    const uint8_t * outerEnd = outer.body + outer.bytes;
    if (!DerRead(outer.body, outerEnd, &data) || !DerRead(data.next, outerEnd, &digestInfo)
        || digestInfo.tag != 0x30)
        return OS_SIGN_MALFORMED;
    const uint8_t * infoEnd = digestInfo.body + digestInfo.bytes;
    if (!DerRead(digestInfo.body, infoEnd, &algorithm) || algorithm.tag != 0x30
        || !DerRead(algorithm.next, infoEnd, &value) || value.tag != 0x04)
        return OS_SIGN_MALFORMED;
    if (!DerRead(algorithm.body, algorithm.body + algorithm.bytes, &oid))
        return OS_SIGN_MALFORMED;
    // The comparison takes the whole OID element, 11 bytes with tag and length. The value must
    // have exactly 32 bytes because CheckMessage compares that many through the returned pointer.
    if ((unsigned)(oid.next - algorithm.body) != sizeof(DER_OID_SHA256)
        || memcmp(algorithm.body, DER_OID_SHA256, sizeof(DER_OID_SHA256)) || value.bytes != SHA256_DIGEST_BYTES)
        return OS_SIGN_UNSUPPORTED;
    *imageDigest = value.body;
    // The message digest covers the content without its own tag and length bytes, hence outer.body
    // and not content.
    Sha256(outer.body, outer.bytes, contentDigest);
    return OS_SIGN_OK;
}

// A message parameter, copied into a buffer of its size.
bool MsgParam (HCRYPTMSG msg, DWORD type, DWORD index, TArray<uint8_t> * out) {
    DWORD bytes = 0;
    if (!CryptMsgGetParam(msg, type, index, nullptr, &bytes) || !bytes)
        return false;
    out->SetCount(bytes);
    if (!CryptMsgGetParam(msg, type, index, out->Ptr(), &bytes))
        return false;
    // The second call may report fewer bytes than the first, so the count is cut to what was
    // filled in; callers compare and parse by Count().
    out->SetCount(bytes);
    return true;
}

// The signed attributes must hold the content's digest as their message digest.
bool AttributesHoldDigest (HCRYPTMSG msg, const uint8_t digest[SHA256_DIGEST_BYTES]) {
    TArray<uint8_t> buffer;
    // Without signed attributes this fails, and CheckMessage then reports OS_SIGN_BAD_DIGEST; a
    // signature made straight over the content is thus not accepted.
    if (!MsgParam(msg, CMSG_SIGNER_AUTH_ATTR_PARAM, 0, &buffer))
        return false;
    const CRYPT_ATTRIBUTES * attrs = (const CRYPT_ATTRIBUTES *)buffer.Ptr();
    for (DWORD i = 0; i < attrs->cAttr; ++i) {
        const CRYPT_ATTRIBUTE & attr = attrs->rgAttr[i];
        if (strcmp(attr.pszObjId, szOID_PKCS_9_MESSAGE_DIGEST) || attr.cValue != 1)
            continue;
        Der value;
        const uint8_t * data = attr.rgValue[0].pbData;
        // The first message digest attribute with a single value decides. That value is itself
        // DER: 04 20, then the 32 digest bytes.
        return DerRead(data, data + attr.rgValue[0].cbData, &value) && value.tag == 0x04
            && value.bytes == SHA256_DIGEST_BYTES && !memcmp(value.body, digest, SHA256_DIGEST_BYTES);
    }
    return false;
}

// signerCert is filled only after the signature has verified; each earlier return leaves it as the
// caller passed it. buffer is reused for one parameter after another, so pointers into it die with
// the next MsgParam call.
unsigned CheckMessage (HCRYPTMSG msg, const uint8_t imageDigest[SHA256_DIGEST_BYTES], TArray<uint8_t> * signerCert) {
    TArray<uint8_t> buffer;
    DWORD signers = 0, bytes = sizeof(signers);
    // The later calls ask for signer index 0 only, so a second signer would go unchecked.
    if (!CryptMsgGetParam(msg, CMSG_SIGNER_COUNT_PARAM, 0, &signers, &bytes) || signers != 1)
        return OS_SIGN_MALFORMED;
    // Both sides count the terminating null: sizeof of the literal includes it, and crypt32
    // returns the OID as terminated text.
    if (!MsgParam(msg, CMSG_INNER_CONTENT_TYPE_PARAM, 0, &buffer) || buffer.Count() != sizeof(SPC_INDIRECT_DATA)
        || memcmp(buffer.Ptr(), SPC_INDIRECT_DATA, sizeof(SPC_INDIRECT_DATA)))
        return OS_SIGN_MALFORMED;
    if (!MsgParam(msg, CMSG_CONTENT_PARAM, 0, &buffer))
        return OS_SIGN_MALFORMED;
    const uint8_t * signedImage = nullptr;
    uint8_t contentDigest[SHA256_DIGEST_BYTES];
    const unsigned parsed = SignedDigests(buffer.Ptr(), buffer.Count(), &signedImage, contentDigest);
    if (parsed)
        return parsed;
    // signedImage points into buffer, so this must come before the next MsgParam call overwrites
    // it. contentDigest is a copy and can wait.
    if (memcmp(signedImage, imageDigest, SHA256_DIGEST_BYTES))
        return OS_SIGN_BAD_DIGEST;
    if (!MsgParam(msg, CMSG_SIGNER_INFO_PARAM, 0, &buffer))
        return OS_SIGN_MALFORMED;
    const CMSG_SIGNER_INFO * signer = (const CMSG_SIGNER_INFO *)buffer.Ptr();
    if (!signer->HashAlgorithm.pszObjId || strcmp(signer->HashAlgorithm.pszObjId, OID_SHA256))
        return OS_SIGN_UNSUPPORTED;
    if (!AttributesHoldDigest(msg, contentDigest))
        return OS_SIGN_BAD_DIGEST;

    if (!MsgParam(msg, CMSG_SIGNER_CERT_INFO_PARAM, 0, &buffer))
        return OS_SIGN_MALFORMED;
    // The store holds just the certificates carried in the message; no system store is consulted.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MSG, ENCODING, 0, 0, msg);
    if (!store)
        return OS_SIGN_MALFORMED;
    unsigned result = OS_SIGN_BAD_SIGNATURE;
    PCCERT_CONTEXT cert = CertGetSubjectCertificateFromStore(store, ENCODING, (PCERT_INFO)buffer.Ptr());
    if (cert) {
        if (CryptMsgControl(msg, 0, CMSG_CTRL_VERIFY_SIGNATURE, cert->pCertInfo)) {
            // pbCertEncoded belongs to the context, so the bytes are taken before the context is
            // freed.
            signerCert->Assign(cert->pbCertEncoded, cert->cbCertEncoded);
            result = OS_SIGN_OK;
        }
        CertFreeCertificateContext(cert);
    }
    CertCloseStore(store, 0);
    return result;
}

} // namespace

const char * OsSignResultName (unsigned result) {
    return result < OS_SIGN_RESULTS ? s_names[result] : "?";
}

unsigned OsSignGetSignerOfImage (const void * image, unsigned bytes, TArray<uint8_t> * signerCert) {
    ASSERT(signerCert);
    signerCert->Clear();
    const uint8_t * data = (const uint8_t *)image;
    uint8_t digest[SHA256_DIGEST_BYTES];
    unsigned certOffset = 0, certBytes = 0;
    const unsigned parsed = ImageDigest(data, bytes, digest, &certOffset, &certBytes);
    if (parsed)
        return parsed;
    const uint8_t * table = data + certOffset;
    // Counts the eight header bytes but not the padding: a length of 0x1A35 goes with a certBytes
    // of 0x1A38.
    const unsigned length = MemGetLe32(table);
    // One certificate entry, padded to eight bytes, and nothing else: the table is not
    // covered by the digest, so no room is left there for bytes of an attacker's choice.
    if (certBytes < WIN_CERT_HEADER_BYTES || length < WIN_CERT_HEADER_BYTES || length > certBytes
        || ((length + 7) & ~7u) != certBytes
        || MemGetLe16(table + 4) != WIN_CERT_REVISION_2 || MemGetLe16(table + 6) != WIN_CERT_PKCS_SIGNED)
        return OS_SIGN_MALFORMED;
    HCRYPTMSG msg = CryptMsgOpenToDecode(ENCODING, 0, 0, 0, nullptr, nullptr);
    if (!msg)
        return OS_SIGN_MALFORMED;
    unsigned result = OS_SIGN_MALFORMED;
    // TRUE marks this as the last piece, so the message is complete and its parameters can be
    // asked for. The padding lies outside length and is not passed.
    if (CryptMsgUpdate(msg, table + WIN_CERT_HEADER_BYTES, length - WIN_CERT_HEADER_BYTES, TRUE))
        result = CheckMessage(msg, digest, signerCert);
    CryptMsgClose(msg);
    return result;
}

// The handle stays open and belongs to the caller, but its file position is moved: to the start,
// then past the last byte read.
unsigned OsSignGetSigner (void * file, TArray<uint8_t> * signerCert) {
    ASSERT(signerCert);
    signerCert->Clear();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart > MAX_IMAGE_BYTES)
        return OS_SIGN_READ_FAILED;
    const unsigned bytes = (unsigned)size.QuadPart;
    TArray<uint8_t> image;
    image.SetCount(bytes);
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return OS_SIGN_READ_FAILED;
    // ReadFile may return fewer bytes than asked, so the loop goes on from done. A read of 0 bytes
    // means that the file got shorter, and failing there keeps the loop from spinning. An empty
    // file skips the loop and is reported as malformed by ImageDigest.
    for (unsigned done = 0; done < bytes;) {
        DWORD read = 0;
        if (!ReadFile(file, image.Ptr() + done, bytes - done, &read, nullptr) || !read)
            return OS_SIGN_READ_FAILED;
        done += read;
    }
    return OsSignGetSignerOfImage(image.Ptr(), bytes, signerCert);
}

// The program's own file does not change while it runs: its signer is read once.
static CCritSect       s_lock;
// OS_SIGN_RESULTS stands for not read yet, since no check returns it.
static unsigned        s_programResult = OS_SIGN_RESULTS;
static TArray<uint8_t> s_programSigner;

// Whether the running program is validly signed; its signer is read once.
static bool ProgramIsSigned () {
    s_lock.Enter();
    // Whatever comes out is kept, failures too: a program file that could not be opened once
    // counts as unsigned until the process ends.
    if (s_programResult == OS_SIGN_RESULTS) {
        wchar_t path[MAX_PATH];
        const DWORD chars = GetModuleFileNameW(nullptr, path, ARRSIZE(path));
        // When path is too small, GetModuleFileNameW fills it and returns its full size, so only a
        // smaller count is a complete path. FILE_SHARE_READ keeps writers out while the file is
        // read.
        HANDLE self = chars && chars < ARRSIZE(path) ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
            OPEN_EXISTING, 0, nullptr) : INVALID_HANDLE_VALUE;
        unsigned result = OS_SIGN_READ_FAILED;
        if (self != INVALID_HANDLE_VALUE) {
            result = OsSignGetSigner(self, &s_programSigner);
            CloseHandle(self);
        }
        s_programResult = result;
    }
    const bool programSigned = s_programResult == OS_SIGN_OK;
    s_lock.Leave();
    return programSigned;
}

// The result of a signer check against the expected signer's certificate. The running
// program's signer is written once, in ProgramIsSigned, before any reader passes its lock.
static unsigned CompareSigner (unsigned result, const TArray<uint8_t> & signer, const TArray<uint8_t> & expected) {
    if (result)
        return result;
    if (signer.Count() != expected.Count() || memcmp(signer.Ptr(), expected.Ptr(), signer.Count()))
        return OS_SIGN_OTHER_SIGNER;
    return OS_SIGN_OK;
}

unsigned OsSignCheckSameSigner (void * file) {
    if (!ProgramIsSigned())
        return OS_SIGN_PROGRAM_UNSIGNED;
    return OsSignCheckSigner(file, s_programSigner);
}

unsigned OsSignCheckSigner (void * file, const TArray<uint8_t> & signerCert) {
    if (!signerCert.Count())
        return OS_SIGN_PROGRAM_UNSIGNED;
    TArray<uint8_t> signer;
    const unsigned result = OsSignGetSigner(file, &signer);
    return CompareSigner(result, signer, signerCert);
}

unsigned OsSignCheckSameSignerOfImage (const void * image, unsigned bytes) {
    if (!ProgramIsSigned())
        return OS_SIGN_PROGRAM_UNSIGNED;
    TArray<uint8_t> signer;
    const unsigned result = OsSignGetSignerOfImage(image, bytes, &signer);
    return CompareSigner(result, signer, s_programSigner);
}

unsigned OsSignGetProgramSigner (TArray<uint8_t> * signerCert) {
    ASSERT(signerCert);
    signerCert->Clear();
    // Gives the specific reason, such as OS_SIGN_UNSIGNED or OS_SIGN_READ_FAILED, where the
    // same-signer checks fold every cause into OS_SIGN_PROGRAM_UNSIGNED.
    if (!ProgramIsSigned())
        return s_programResult ? s_programResult : (unsigned)OS_SIGN_PROGRAM_UNSIGNED;
    signerCert->AddRange(s_programSigner.Ptr(), s_programSigner.Count());
    return OS_SIGN_OK;
}
