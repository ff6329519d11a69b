// Multi-precision arithmetic on 32-bit limbs: schoolbook multiplication, Knuth's
// Algorithm D for division, left-to-right 2-bit-window modular exponentiation.
#include "base/crypt/bignum.h"
#include <algorithm>
#include <cstring>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"

typedef CBigNum::Val Val;
static const unsigned VAL_BITS = 8 * sizeof(Val);

// Temporaries up to this many limbs (a 64 KiB-bit number) live on the stack; larger
// ones, which no protocol of the client uses, fall back to the heap.
static const unsigned BIGNUM_STACK_LIMBS = 2048;

// A temporary value with stack storage where the size allows. A macro because the
// stack memory must belong to the caller's frame.
#define BIGNUM_SCRATCH(name, limbs)                                                        \
    const unsigned name##Limbs = ScratchLimbs(limbs);                                      \
    CBigNum name(name##Limbs <= BIGNUM_STACK_LIMBS                                         \
        ? (Val *)__builtin_alloca(name##Limbs * sizeof(Val)) : nullptr, name##Limbs)

static inline unsigned ScratchLimbs (unsigned limbs) {
    return limbs ? limbs : 1;
}

static unsigned TrimmedCount (const Val * p, unsigned count) {
    while (count && !p[count - 1])
        --count;
    return count;
}

// r[0..n) += a[0..n) x b; returns the carry out of r[n - 1].
static Val MulAddRow (Val * r, const Val * a, unsigned n, Val b) {
    uint64_t carry = 0;
    for (unsigned i = 0; i < n; ++i) {
        uint64_t t = (uint64_t)a[i] * b + r[i] + carry;
        r[i] = (Val)t;
        carry = t >> 32;
    }
    return (Val)carry;
}

// r[0..n) -= a[0..n) x q; returns what is still to be subtracted from r[n] (which can
// pass 32 bits by a little).
static uint64_t SubMulRow (Val * r, const Val * a, unsigned n, Val q) {
    uint64_t k = 0;
    for (unsigned i = 0; i < n; ++i) {
        uint64_t p = (uint64_t)a[i] * q;
        int64_t t = (int64_t)r[i] - (int64_t)k - (int64_t)(p & 0xFFFFFFFFu);
        r[i] = (Val)t;
        k = (p >> 32) - (uint64_t)(t >> 32);  // t >> 32 is 0, -1 or -2
    }
    return k;
}

// r[0..n) += a[0..n); returns the carry.
static Val AddRow (Val * r, const Val * a, unsigned n) {
    Val carry = 0;
    for (unsigned i = 0; i < n; ++i) {
        Val t = r[i] + carry;
        carry = t < carry;
        r[i] = t + a[i];
        carry |= r[i] < t;
    }
    return carry;
}

//===========================================================================
// Storage
//===========================================================================
CBigNum::CBigNum ()
    : m_data(nullptr), m_alloc(0), m_count(0), m_growth(64), m_borrowed(false) {}

CBigNum::CBigNum (Val value)
    : m_data(nullptr), m_alloc(0), m_count(0), m_growth(64), m_borrowed(false) {
    SetU32(value);
}

CBigNum::CBigNum (unsigned bytes, const void * data)
    : m_data(nullptr), m_alloc(0), m_count(0), m_growth(64), m_borrowed(false) {
    SetBytes(bytes, data);
}

CBigNum::CBigNum (Val * storage, unsigned limbs)
    : m_data(storage), m_alloc(storage ? limbs : 0), m_count(0), m_growth(64), m_borrowed(storage != nullptr) {
    if (!storage)
        Reserve(limbs);
}

CBigNum::CBigNum (const CBigNum & source)
    : m_data(nullptr), m_alloc(0), m_count(0), m_growth(64), m_borrowed(false) {
    Copy(source);
}

CBigNum & CBigNum::operator= (const CBigNum & source) {
    Copy(source);
    return *this;
}

CBigNum::~CBigNum () {
    Release();
}

void CBigNum::Release () {
    if (!m_borrowed)
        MemFree(m_data);
    m_data = nullptr;
    m_alloc = 0;
    m_count = 0;
}

void CBigNum::Reserve (unsigned limbs) {
    if (limbs <= m_alloc)
        return;
    // Borrowed storage is sized by the arithmetic that lends it; outgrowing it is a bug.
    ASSERT(!m_borrowed);
    unsigned alloc = ArrayCalcAlloc(limbs, m_alloc, &m_growth);
    Val * data = (Val *)ArrayRealloc(m_data, alloc, sizeof(Val));
    if (data != m_data) {
        if (m_count)
            memcpy(data, m_data, m_count * sizeof(Val));
        MemFree(m_data);
        m_data = data;
    }
    m_alloc = alloc;
}

void CBigNum::SetCount (unsigned count) {
    Reserve(count);
    m_count = count;
}

CBigNum::Val CBigNum::operator[] (unsigned index) const {
    ASSERT(index < m_count);
    return m_data[index];
}

CBigNum::Val & CBigNum::operator[] (unsigned index) {
    ASSERT(index < m_count);
    return m_data[index];
}

//===========================================================================
// Conversion and comparison
//===========================================================================
void CBigNum::SetU32 (Val value) {
    if (!value) {
        m_count = 0;
        return;
    }
    SetCount(1);
    m_data[0] = value;
}

void CBigNum::SetBytes (unsigned bytes, const void * data) {
    ASSERT(data || !bytes);
    unsigned count = (bytes + sizeof(Val) - 1) / sizeof(Val);
    SetCount(count);
    if (count) {
        m_data[count - 1] = 0;               // zero-extends a final partial limb
        memcpy(m_data, data, bytes);
    }
    Trim(count);
}

const void * CBigNum::GetData (unsigned * bytes) const {
    ASSERT(bytes);
    *bytes = m_count * (unsigned)sizeof(Val);
    return m_data;
}

void CBigNum::Copy (const CBigNum & source) {
    if (this == &source)
        return;
    SetCount(source.m_count);
    if (m_count)
        memcpy(m_data, source.m_data, m_count * sizeof(Val));
}

int CBigNum::Compare (const CBigNum & a) const {
    unsigned thisCount = m_count;
    unsigned compCount = a.m_count;
    ASSERT(!thisCount || (*this)[thisCount - 1]);
    ASSERT(!compCount || a[compCount - 1]);
    if (thisCount != compCount)
        return thisCount > compCount ? 1 : -1;
    for (unsigned i = thisCount; i-- > 0; ) {
        if (m_data[i] != a.m_data[i])
            return m_data[i] > a.m_data[i] ? 1 : -1;
    }
    return 0;
}

void CBigNum::Trim (unsigned count) {
    ASSERT(count <= Count());
    m_count = TrimmedCount(m_data, count);
}

void CBigNum::SetBitRange (unsigned first, unsigned count) {
    if (!count) {
        m_count = 0;
        return;
    }
    unsigned last = first + count - 1;
    ASSERT(last >= first);
    unsigned limbs = last / VAL_BITS + 1;
    SetCount(limbs);
    memset(m_data, 0, limbs * sizeof(Val));
    for (unsigned i = first / VAL_BITS; i < limbs; ++i) {
        unsigned lo = i == first / VAL_BITS ? first % VAL_BITS : 0;
        unsigned hi = i == limbs - 1 ? last % VAL_BITS : VAL_BITS - 1;
        Val upTo = hi == VAL_BITS - 1 ? ~(Val)0 : ((Val)1 << (hi + 1)) - 1;
        m_data[i] = upTo & ~(((Val)1 << lo) - 1);
    }
}

//===========================================================================
// Arithmetic
//===========================================================================
void CBigNum::Mul (const CBigNum & a, const CBigNum & b) {
    if (!a.m_count || !b.m_count) {
        m_count = 0;
        return;
    }
    unsigned count = a.m_count + b.m_count;
    if (this == &a || this == &b) {
        BIGNUM_SCRATCH(product, count);
        product.Mul(a, b);
        Copy(product);
        return;
    }
    SetCount(count);
    memset(m_data, 0, count * sizeof(Val));
    for (unsigned i = 0; i < b.m_count; ++i)
        m_data[i + a.m_count] = MulAddRow(m_data + i, a.m_data, a.m_count, b.m_data[i]);
    Trim(count);
}

void CBigNum::Square (const CBigNum & a) {
    unsigned n = a.m_count;
    if (!n) {
        m_count = 0;
        return;
    }
    if (this == &a) {
        BIGNUM_SCRATCH(square, 2 * n);
        square.Square(a);
        Copy(square);
        return;
    }
    unsigned count = 2 * n;
    SetCount(count);
    Val * r = m_data;
    const Val * x = a.m_data;
    memset(r, 0, count * sizeof(Val));

    // Each cross product a[i] x a[j], i < j, once ...
    for (unsigned i = 0; i + 1 < n; ++i)
        r[i + n] = MulAddRow(r + 2 * i + 1, x + i + 1, n - i - 1, x[i]);
    // ... doubled ...
    Val top = 0;
    for (unsigned i = 0; i < count; ++i) {
        Val v = r[i];
        r[i] = (v << 1) | top;
        top = v >> (VAL_BITS - 1);
    }
    // ... plus the squares on the diagonal.
    uint64_t carry = 0;
    for (unsigned i = 0; i < n; ++i) {
        uint64_t sq = (uint64_t)x[i] * x[i];
        uint64_t t = (uint64_t)r[2 * i] + (Val)sq + carry;
        r[2 * i] = (Val)t;
        t = (uint64_t)r[2 * i + 1] + (sq >> 32) + (t >> 32);
        r[2 * i + 1] = (Val)t;
        carry = t >> 32;
    }
    ASSERT(!carry);
    Trim(count);
}

void CBigNum::ShiftLeft (const CBigNum & a, unsigned b) {
    ASSERT(b < 8 * sizeof(Val));
    if (!b) {
        Copy(a);
        return;
    }
    unsigned n = a.m_count;
    if (!n) {
        m_count = 0;
        return;
    }
    SetCount(n + 1);                         // a's limbs move with us when a is this
    const Val * src = a.m_data;
    Val * dst = m_data;
    dst[n] = src[n - 1] >> (VAL_BITS - b);
    for (unsigned i = n - 1; i > 0; --i)
        dst[i] = (src[i] << b) | (src[i - 1] >> (VAL_BITS - b));
    dst[0] = src[0] << b;
    Trim(n + 1);
}

void CBigNum::ShiftRight (const CBigNum & a, unsigned b) {
    ASSERT(b < 8 * sizeof(Val));
    if (!b) {
        Copy(a);
        return;
    }
    unsigned n = a.m_count;
    SetCount(n);
    const Val * src = a.m_data;
    Val * dst = m_data;
    for (unsigned i = 0; i + 1 < n; ++i)
        dst[i] = (src[i] >> b) | (src[i + 1] << (VAL_BITS - b));
    if (n)
        dst[n - 1] = src[n - 1] >> b;
    Trim(n);
}

// Algorithm D over u[0..n] (n + 1 limbs, the top one spare) and a divisor v[0..d) whose
// top bit is set. Leaves the remainder in u[0..d) and the quotient in q[0..n - d].
static void DivideNormalised (Val * u, unsigned n, const Val * v, unsigned d, Val * q) {
    ASSERT(d && n >= d);
    Val vTop = v[d - 1];
    ASSERT(MathHighBitPos(vTop) == VAL_BITS - 1);
    Val vNext = d >= 2 ? v[d - 2] : 0;
    for (unsigned j = n - d + 1; j-- > 0; ) {
        Val high = u[j + d];
        Val low = u[j + d - 1];
        uint64_t num = ((uint64_t)high << 32) | low;
        uint64_t qhat;
        uint64_t rhat;
        // The running remainder is below the divisor, so high <= vTop.
        ASSERT(high <= vTop);
        if (high < vTop) {
            qhat = num / vTop;
            rhat = num % vTop;
        }
        else {
            qhat = 0xFFFFFFFFu;
            rhat = num - qhat * vTop;
        }
        // The second divisor limb corrects the estimate in all but rare cases.
        if (d >= 2) {
            while (rhat <= 0xFFFFFFFFu && qhat * vNext > ((rhat << 32) | u[j + d - 2])) {
                --qhat;
                rhat += vTop;
            }
        }

        int64_t top = (int64_t)u[j + d] - (int64_t)SubMulRow(u + j, v, d, (Val)qhat);
        u[j + d] = (Val)top;
        if (top < 0) {
            // After the correction above the estimate is at most one too high.
            --qhat;
            u[j + d] += AddRow(u + j, v, d);
        }
        ASSERT(!u[j + d]);
        q[j] = (Val)qhat;
    }
}

void BigNumDivide (const CBigNum & numer, const CBigNum & denom, CBigNum * remainder, CBigNum * quotient) {
    if (remainder && quotient == remainder)
        ASSERTMSG("instance != remainder");
    const CBigNum & b = denom;
    ASSERT(b.Count() && b[b.Count() - 1]);

    if (numer.Compare(denom) < 0) {
        if (remainder)
            remainder->Copy(numer);
        if (quotient)
            quotient->SetCount(0);
        return;
    }

    unsigned n = numer.Count();
    unsigned d = denom.Count();
    unsigned s = VAL_BITS - 1 - MathHighBitPos(denom[d - 1]);

    // One block: u (n + 1 limbs), v (d limbs), q (n - d + 1 limbs).
    unsigned limbs = (n + 1) + d + (n - d + 1);
    Val * heap = nullptr;
    Val * block;
    if (limbs <= BIGNUM_STACK_LIMBS)
        block = (Val *)__builtin_alloca(limbs * sizeof(Val));
    else
        block = heap = (Val *)MEMALLOC(limbs * sizeof(Val), 0);
    Val * u = block;
    Val * v = u + n + 1;
    Val * q = v + d;

    const Val * x = numer.Ptr();
    const Val * y = denom.Ptr();
    if (s) {
        u[n] = x[n - 1] >> (VAL_BITS - s);
        for (unsigned i = n - 1; i > 0; --i)
            u[i] = (x[i] << s) | (x[i - 1] >> (VAL_BITS - s));
        u[0] = x[0] << s;
        for (unsigned i = d - 1; i > 0; --i)
            v[i] = (y[i] << s) | (y[i - 1] >> (VAL_BITS - s));
        v[0] = y[0] << s;
    }
    else {
        memcpy(u, x, n * sizeof(Val));
        u[n] = 0;
        memcpy(v, y, d * sizeof(Val));
    }

    DivideNormalised(u, n, v, d, q);

    // Both results come from the scratch block, so they may alias the operands.
    if (remainder) {
        remainder->SetCount(d);
        Val * r = &(*remainder)[0];
        if (s) {
            for (unsigned i = 0; i + 1 < d; ++i)
                r[i] = (u[i] >> s) | (u[i + 1] << (VAL_BITS - s));
            r[d - 1] = u[d - 1] >> s;
        }
        else {
            memcpy(r, u, d * sizeof(Val));
        }
        remainder->Trim(d);
    }
    if (quotient) {
        unsigned qCount = n - d + 1;
        quotient->SetCount(qCount);
        memcpy(&(*quotient)[0], q, qCount * sizeof(Val));
        quotient->Trim(qCount);
    }
    MemFree(heap);
}

void CBigNum::Mod (const CBigNum & a, const CBigNum & m) {
    BigNumDivide(a, m, this, nullptr);
}

void CBigNum::ModExp (const CBigNum & base, const CBigNum & exponent, const CBigNum & modulus) {
    const CBigNum & b = modulus;
    ASSERT(b.Count() && b[b.Count() - 1]);
    unsigned mc = modulus.Count();
    unsigned s = VAL_BITS - 1 - MathHighBitPos(modulus[mc - 1]);

    // Work modulo m' = m x 2^s, which is already normalised, so every reduction is one
    // division without shifting; the running value carries the factor 2^s.
    BIGNUM_SCRATCH(mShifted, mc + 1);
    mShifted.ShiftLeft(modulus, s);

    BIGNUM_SCRATCH(t1, mc);
    BIGNUM_SCRATCH(t2, mc);
    BIGNUM_SCRATCH(t3, mc);
    BIGNUM_SCRATCH(product, 2 * mc + 2);
    BIGNUM_SCRATCH(r, 2 * mc + 2);
    const CBigNum * table[4] = { nullptr, &t1, &t2, &t3 };

    t1.Mod(base, modulus);
    product.Square(t1);
    t2.Mod(product, modulus);
    product.Mul(t2, t1);
    t3.Mod(product, modulus);

    r.SetBitRange(s, 1);                     // 1, scaled by 2^s
    r.Mod(r, mShifted);

    bool seen = false;
    for (unsigned i = exponent.Count(); i-- > 0; ) {
        Val e = exponent[i];
        for (int shift = VAL_BITS - 2; shift >= 0; shift -= 2) {
            if (seen) {
                for (int k = 0; k < 2; ++k) {
                    product.Square(r);
                    product.ShiftRight(product, s);
                    r.Mod(product, mShifted);
                }
            }
            unsigned w = (e >> shift) & 3;
            if (w) {
                product.Mul(r, *table[w]);
                r.Mod(product, mShifted);
                seen = true;
            }
        }
    }
    ShiftRight(r, s);
}

static inline Val RandomStep (Val c) {
    // Park-Miller's multiplier and Schrage quotient, folded into 31 bits.
    return ((Val)(48271u * c) + c / 44488u) & 0x7FFFFFFFu;
}

void CBigNum::Random (unsigned bits, CBigNum * seed) {
    ASSERT(seed);
    ASSERT(seed != this);
    if (!seed->m_count) {
        seed->SetCount(1);
        seed->m_data[0] = 0;
    }
    const Val RANDOM_MASK = 123459876;
    unsigned k = seed->m_count;
    unsigned n = (bits + VAL_BITS - 1) / VAL_BITS;
    SetCount(n);
    Val * sd = seed->m_data;
    unsigned p = 0;
    for (unsigned j = 0; j < n; ++j) {
        Val c = sd[p];
        if (j < k)
            c ^= RANDOM_MASK;
        Val c1 = RandomStep(c);
        Val c2 = RandomStep(c1);
        m_data[j] = (c1 & 0xFFFF) | (c2 << 16);
        sd[p] = c2;
        if (++p == k)
            p = 0;
    }
    if (bits % VAL_BITS)
        m_data[n - 1] &= ((Val)1 << (bits % VAL_BITS)) - 1;
    Trim(n);
    if (p)
        std::rotate(sd, sd + p, sd + k);
    seed->Trim(k);                           // a drawn limb of 0 must not stay on top
}
