// Non-negative multi-precision integers for public-key work (key exchange, credential
// encryption). Values are kept in 32-bit limbs, least significant first, always
// normalised: the top limb is non-zero and zero has no limbs.
// Every operation writes into the object it is called on; operands may be that same
// object unless a function says otherwise. Not thread-safe: one thread per value.
#pragma once
#include <cstdint>

class CBigNum {
public:
    typedef uint32_t Val;

    CBigNum ();
    explicit CBigNum (Val value);
    CBigNum (unsigned bytes, const void * data);
    // Borrowed storage: the limbs live in the caller's buffer of `limbs` words, which is
    // never freed and never outgrown (asserted). A null buffer gives an ordinary value
    // with room reserved for `limbs`.
    CBigNum (Val * storage, unsigned limbs);
    CBigNum (const CBigNum & source);
    CBigNum & operator= (const CBigNum & source);
    ~CBigNum ();

    unsigned  Count () const { return m_count; }
    const Val * Ptr () const { return m_data; }
    Val       operator[] (unsigned index) const;
    Val &     operator[] (unsigned index);
    bool      IsZero () const { return !m_count; }

    void SetU32 (Val value);                          // 0 gives no limbs
    void SetBytes (unsigned bytes, const void * data);// little-endian bytes
    // The limbs as little-endian bytes; *bytes = 4 x limb count, so leading zero limbs
    // are not part of it: fixed-width users pad the result themselves.
    const void * GetData (unsigned * bytes) const;
    void Copy (const CBigNum & source);
    int  Compare (const CBigNum & other) const;       // 1, 0 or -1
    void Trim (unsigned count);                       // count limbs less leading zeros
    void SetBitRange (unsigned first, unsigned count);// bits first..first+count-1 set

    void Mul (const CBigNum & a, const CBigNum & b);
    void Square (const CBigNum & a);
    void ShiftLeft (const CBigNum & a, unsigned bits);  // bits < 32
    void ShiftRight (const CBigNum & a, unsigned bits); // bits < 32
    void Mod (const CBigNum & a, const CBigNum & m);
    void ModExp (const CBigNum & base, const CBigNum & exponent, const CBigNum & modulus);
    // A number below 2^bits drawn from *seed, which is updated and must not be this
    // object. Deterministic and not cryptographic: its strength is the seed's.
    void Random (unsigned bits, CBigNum * seed);

    // Sets the limb count, growing the storage; new limbs are uninitialised.
    void SetCount (unsigned count);

private:
    void Reserve (unsigned limbs);
    void Release ();

    Val *    m_data;
    unsigned m_alloc;
    unsigned m_count;
    unsigned m_growth;
    bool     m_borrowed;
};

// numer = quotient x denom + remainder. Either result is optional (null), but they must
// be different objects; the divisor must not be zero. Results may alias the operands.
void BigNumDivide (const CBigNum & numer, const CBigNum & denom, CBigNum * remainder, CBigNum * quotient);
