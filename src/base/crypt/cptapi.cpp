// The crypt module's interface: algorithm dispatch, digests of buffers, key derivation
// and the RC4 key objects behind HCryptKey.
#include "base/crypt/crypt.h"
#include <cstring>
#include "base/crypt/cptrc4.h"
#include "base/crypt/cptsha.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

// Turns an algorithm number into the digest, key derivation or cipher that carries it out. A
// digest runs init, one update per buffer and final on a context on the stack, so no hash state
// survives a call. Derivation folds its input to 20 bytes and stirs them. A cipher key is an
// object behind a handle: CryptKeyCreate makes it, CryptKeyProcess moves its key stream forward
// and CryptKeyClose closes the handle. The two assertions tie the public digest sizes to the
// number of bytes the hash code writes.
static_assert(CRYPT_SHA1_DIGEST_BYTES == SHA1_DIGEST_BYTES, "digest sizes out of step");
static_assert(CRYPT_SHA256_DIGEST_BYTES == SHA256_DIGEST_BYTES, "digest sizes out of step");

//===========================================================================
// Digests
//===========================================================================
void CryptHashBuffers (unsigned algorithm, void * digest, unsigned count, const unsigned bytesArray[], const void * const dataArray[]) {
    // With count 0 both arrays may be null, and the result is the digest of the empty message.
    ASSERT(digest);
    ASSERT(!count || (bytesArray && dataArray));
    switch (algorithm) {
        case CRYPT_ALGORITHM_SHA1: {
            ShaInfo info;
            ShaInit(&info);
            // One context takes all the buffers, so their boundaries leave no trace: "ab" followed
            // by "c" gives the digest of "abc".
            for (unsigned i = 0; i < count; ++i)
                ShaUpdate(&info, dataArray[i], bytesArray[i]);
            ShaFinal(&info, (uint8_t *)digest);
            break;
        }
        case CRYPT_ALGORITHM_SHA256: {
            Sha256Info info;
            Sha256Init(&info);
            for (unsigned i = 0; i < count; ++i)
                Sha256Update(&info, dataArray[i], bytesArray[i]);
            Sha256Final(&info, (uint8_t *)digest);
            break;
        }
        default:
            ASSERT_SWITCH(algorithm);
    }
}

void CryptHash (unsigned algorithm, void * digest, unsigned bytes, const void * data) {
    CryptHashBuffers(algorithm, digest, 1, &bytes, &data);
}

//===========================================================================
// Key derivation
//===========================================================================
static inline uint32_t Rol (uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }

// The fixed stirring of derived key material: twenty SHA-1-style rounds over the five
// words (ten with the choose function, ten with parity), each mixing in one of the
// input words, then the input added back. Every party sharing a derived key uses
// exactly this transform: never change it.
static void CryptStir (uint32_t w[5]) {
    uint32_t a = w[0], b = w[1], c = w[2], d = w[3], e = w[4];
    for (unsigned r = 0; r < 20; ++r) {
        // The choose function takes the bit of c where b is 1 and the bit of d where b is 0: b =
        // 1100, c = 1010, d = 0110 give 1010.
        uint32_t f = r < 10 ? (d ^ (b & (c ^ d))) : (b ^ c ^ d);
        uint32_t k = r < 10 ? 0x5A827999u : 0x6ED9EBA1u;
        // w must stay as it was until the loop ends, since r % 5 feeds each of its words in four
        // times.
        uint32_t temp = Rol(a, 5) + f + e + k + w[r % 5];
        e = d; d = c; c = Rol(b, 30); b = a; a = temp;
    }
    w[0] += a;
    w[1] += b;
    w[2] += c;
    w[3] += d;
    w[4] += e;
}

// The result is finished in local words before output is resized, so data may point into output.
void CryptKeyDerive (unsigned algorithm, unsigned reserved, unsigned bytes, const void * data, CByteArray * output) {
    ASSERT(!reserved);
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(output);
    switch (algorithm) {
        case CRYPT_ALGORITHM_RC4: {
            const uint8_t * src = (const uint8_t *)data;
            uint8_t fold[CRYPT_DERIVED_KEY_BYTES];
            // Short input repeats: three bytes A B C fill the 20 places as A B C A B C and so on,
            // ending in A B. Longer input is simply copied up to byte 19 here.
            for (unsigned k = 0; k < CRYPT_DERIVED_KEY_BYTES; ++k)
                fold[k] = src[k % bytes];
            // Longer input wraps round onto the fold: byte 20 goes into place 0, byte 45 into
            // place 5. With 20 bytes or fewer the loop does not run.
            for (unsigned i = CRYPT_DERIVED_KEY_BYTES; i < bytes; ++i)
                fold[i % CRYPT_DERIVED_KEY_BYTES] ^= src[i];

            uint32_t w[5];
            for (unsigned k = 0; k < 5; ++k) {
                const uint8_t * p = fold + 4 * k;
                // Built byte by byte, so the derived key does not depend on the machine's byte
                // order: bytes 01 02 03 04 give 0x04030201.
                w[k] = p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
            }
            CryptStir(w);
            output->SetCount(CRYPT_DERIVED_KEY_BYTES);
            uint8_t * out = output->Ptr();
            for (unsigned k = 0; k < 5; ++k) {
                out[4 * k + 0] = (uint8_t)w[k];
                out[4 * k + 1] = (uint8_t)(w[k] >> 8);
                out[4 * k + 2] = (uint8_t)(w[k] >> 16);
                out[4 * k + 3] = (uint8_t)(w[k] >> 24);
            }
            break;
        }
        default:
            ASSERT_SWITCH(algorithm);
    }
}

//===========================================================================
// Key objects
//===========================================================================
namespace ICrypt {

// A cipher key behind HCryptKey: after the destroying operation, one to run data
// through the cipher.
class CCryptKey : public CRefObject {
public:
    // Leaves exactly `bytes` bytes in output. If data starts inside output, all of it must lie
    // within the array's current count.
    virtual void Process (CByteArray * output, unsigned bytes, const void * data) = 0;
};

// The key schedule runs once, in the constructor, and keeps no pointer to the key bytes. From then
// on m_state only moves forward, one step per byte processed.
class CRc4Key : public CCryptKey {
public:
    CRc4Key (unsigned bytes, const void * key) { Rc4Init(&m_state, bytes, key); }
    void Process (CByteArray * output, unsigned bytes, const void * data) override;

private:
    Rc4State m_state;
};

void CRc4Key::Process (CByteArray * output, unsigned bytes, const void * data) {
    // data may live in output: remember where, as resizing may move the storage.
    const uint8_t * src = (const uint8_t *)data;
    const uint8_t * oldBase = output->Ptr();
    bool inOutput = oldBase && src >= oldBase && src < oldBase + output->Count();
    size_t offset = inOutput ? (size_t)(src - oldBase) : 0;
    if (inOutput)
        ASSERT(offset + bytes <= output->Count());
    // An inside source keeps the old count for now, as shrinking first could cut off bytes still
    // to be read. With 100 bytes in output and data at offset 40 for 60 bytes, the result lands in
    // 0..59 and only then does the count drop to 60.
    output->SetCount(inOutput ? output->Count() : bytes);
    if (inOutput)
        src = output->Ptr() + offset;
    Rc4Process(&m_state, output->Ptr(), bytes, src);   // forward: a later source is safe
    output->SetCount(bytes);
}

static const char CRYPT_KEY_HANDLE_NAME[] = "HCryptKey";

// The cast relies on CryptKeyCreate registering CCryptKey objects under HANDLE_KEY_CRYPT; another
// class under that key would be misread here.
static CCryptKey * GetKey (HCryptKey key) {
    ASSERT(key);
    return (CCryptKey *)HandleGetObject((HHandle)key, HANDLE_KEY_CRYPT);
}

} // namespace ICrypt

using namespace ICrypt;

// A new key starts at the beginning of its stream. To decrypt, use a key made from the same bytes
// that has processed equally many bytes before.
HCryptKey CryptKeyCreate (unsigned algorithm, unsigned bytes, const void * data) {
    ASSERT(bytes);
    ASSERT(data);
    CCryptKey * object = nullptr;
    switch (algorithm) {
        case CRYPT_ALGORITHM_RC4:
            object = new CRc4Key(bytes, data);
            break;
        default:
            ASSERT_SWITCH(algorithm);
    }
    return (HCryptKey)HandleCreate(object, CRYPT_KEY_HANDLE_NAME, HANDLE_KEY_CRYPT);
}

void CryptKeyClose (HCryptKey key) {
    ASSERT(key);
    HandleClose((HHandle)key);
}

// Zero bytes, with or without data, empties output and leaves the key stream where it was.
void CryptKeyProcess (HCryptKey key, CByteArray * output, unsigned bytes, const void * data) {
    ASSERT(output);
    ASSERT(data || !bytes);
    GetKey(key)->Process(output, bytes, data);
}
