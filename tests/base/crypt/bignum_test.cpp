/*
 * Checks a multi-limb unsigned integer against known results. Operands are written as hexadecimal
 * text, turned into numbers by FromHex, run through an operation and turned back by ToHex, so
 * results compare as text whatever their storage. The multiply, divide and exponent tests walk
 * tables of reference cases and repeat operations with a result object that is also an operand.
 * The random tests recompute the generator step by step, and the last test checks that misuse ends
 * the process with a message.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "base/crypt/bignum.h"

namespace {

#include "bignum_cases.inc"

// Hexadecimal, most significant digit first, into a number.
CBigNum FromHex (const char * hex) {
    std::vector<uint8_t> bytes;
    size_t len = strlen(hex);
    // Takes two digits at a time from the right end, so the bytes come out least significant
    // first, the order the byte constructor expects. An odd digit count leaves a single digit for
    // the last byte: "123" gives 0x23, then 0x01.
    for (size_t end = len; end > 0; end = end >= 2 ? end - 2 : 0) {
        size_t start = end >= 2 ? end - 2 : 0;
        bytes.push_back((uint8_t)std::stoul(std::string(hex + start, end - start), nullptr, 16));
        if (start == 0)
            break;
    }
    return CBigNum((unsigned)bytes.size(), bytes.data());
}

std::string ToHex (const CBigNum & n) {
    // Zero has no digit to find below: find_first_not_of would return npos and substr would throw.
    if (n.IsZero())
        return "0";
    static const char digits[] = "0123456789abcdef";
    std::string s;
    // Walks the limbs from the most significant down and writes eight digits for each, so inner
    // zeros are kept; just the leading ones are cut off at the end.
    for (unsigned i = n.Count(); i-- > 0; ) {
        for (int shift = 28; shift >= 0; shift -= 4)
            s += digits[(n[i] >> shift) & 15];
    }
    return s.substr(s.find_first_not_of('0'));
}

} // namespace

TEST(CBigNum, BytesAndLimbs) {
    const uint8_t five[] = { 1, 2, 3, 4, 5 };
    CBigNum n(sizeof(five), five);
    ASSERT_EQ(2u, n.Count());
    EXPECT_EQ(0x04030201u, n[0]);
    EXPECT_EQ(5u, n[1]);
    unsigned bytes;
    const uint8_t * data = (const uint8_t *)n.GetData(&bytes);
    ASSERT_EQ(8u, bytes);
    EXPECT_EQ(0, memcmp(data, "\x01\x02\x03\x04\x05\0\0\0", 8));

    uint8_t zeros[64] = {};
    n.SetBytes(sizeof(zeros), zeros);
    EXPECT_TRUE(n.IsZero());
    n.GetData(&bytes);
    EXPECT_EQ(0u, bytes);

    // A 512-bit value with a zero top limb loses it: callers pad.
    uint8_t wide[64];
    memset(wide, 0xAB, sizeof(wide));
    // The buffer holds 16 limbs. Clearing bytes 60 to 63 zeroes the top one, which leaves 15
    // limbs, or 60 bytes.
    memset(wide + 60, 0, 4);
    n.SetBytes(sizeof(wide), wide);
    n.GetData(&bytes);
    EXPECT_EQ(60u, bytes);

    n.SetU32(0);
    EXPECT_EQ(0u, n.Count());
    n.SetU32(7);
    EXPECT_EQ(1u, n.Count());
}

TEST(CBigNum, CompareTrimAndBitRange) {
    struct Case { const char * a, * b; int sign; };
    const Case cases[] = {
        { "0", "0", 0 }, { "1", "0", 1 }, { "ffffffff", "100000000", -1 },
        { "123456789abcdef0", "123456789abcdef1", -1 }, { "200000000", "1ffffffff", 1 },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.sign, FromHex(c.a).Compare(FromHex(c.b))) << c.a << " vs " << c.b;

    // The limbs are 1, 0 and 0x10 from the lowest up. With the top one cleared, two zero limbs lie
    // above the 1, and Trim has to step over both.
    CBigNum n = FromHex("100000000000000001");
    n[2] = 0;                                // make the top limb zero, then trim it away
    n.Trim(3);
    EXPECT_EQ("1", ToHex(n));

    struct Range { unsigned first, count; const char * hex; };
    const Range ranges[] = {
        { 0, 0, "0" }, { 0, 1, "1" }, { 4, 8, "ff0" }, { 31, 2, "180000000" },
        { 0, 32, "ffffffff" }, { 32, 1, "100000000" }, { 20, 64, "ffffffffffffffff00000" },
    };
    for (const Range & r : ranges) {
        // The same object is set again for each range, so bits of the previous range must not
        // survive. Bits are set from first upwards: 31 and 2 set bits 31 and 32, one on each side
        // of a limb boundary, which gives 180000000.
        n.SetBitRange(r.first, r.count);
        EXPECT_EQ(r.hex, ToHex(n)) << r.first << "+" << r.count;
    }
}

TEST(CBigNum, ShiftsAcrossLimbs) {
    CBigNum a = FromHex("80000001ffffffff00000001");
    CBigNum r;
    // The top bit of a moves out of the third limb, so the result needs a fourth: 1, 00000003,
    // fffffffe, 00000002.
    r.ShiftLeft(a, 1);
    EXPECT_EQ("100000003fffffffe00000002", ToHex(r));
    r.ShiftLeft(a, 0);
    EXPECT_EQ(ToHex(a), ToHex(r));
    r.ShiftRight(a, 31);
    EXPECT_EQ("100000003fffffffe", ToHex(r));
    // Bit 0 is the one set bit among the 31 that were shifted out, so the round trip loses just
    // that bit and the lowest limb becomes zero.
    r.ShiftLeft(r, 31);                      // in place, back to a with its low bits cleared
    EXPECT_EQ("80000001ffffffff00000000", ToHex(r));
    r.ShiftRight(CBigNum(1u), 1);
    EXPECT_TRUE(r.IsZero());
}

TEST(CBigNum, MultiplyAgainstReference) {
    for (const auto & c : s_mulCases) {
        CBigNum a = FromHex(c.a);
        CBigNum b = FromHex(c.b);
        CBigNum r;
        r.Mul(a, b);
        EXPECT_EQ(c.product, ToHex(r)) << c.a << " x " << c.b;
        r.Mul(b, a);
        EXPECT_EQ(c.product, ToHex(r)) << c.b << " x " << c.a;
        // Squaring applies just to rows whose two operands are the same text.
        if (!strcmp(c.a, c.b)) {
            r.Square(a);
            EXPECT_EQ(c.product, ToHex(r)) << c.a << " squared";
        }
        // The result may be one of the operands.
        CBigNum inPlace = a;
        inPlace.Mul(inPlace, b);
        EXPECT_EQ(c.product, ToHex(inPlace));
    }
    CBigNum zero;
    CBigNum r = FromHex("1234");
    r.Mul(r, zero);
    EXPECT_TRUE(r.IsZero());
}

TEST(CBigNum, SquareMatchesMultiply) {
    for (const auto & c : s_mulCases) {
        CBigNum a = FromHex(c.a);
        CBigNum product;
        product.Mul(a, a);
        a.Square(a);
        EXPECT_EQ(ToHex(product), ToHex(a)) << c.a;
    }
}

TEST(CBigNum, DivideAgainstReference) {
    for (const auto & c : s_divCases) {
        CBigNum numer = FromHex(c.numer);
        CBigNum denom = FromHex(c.denom);
        CBigNum q;
        CBigNum r;
        BigNumDivide(numer, denom, &r, &q);
        EXPECT_EQ(c.quotient, ToHex(q)) << c.numer << " / " << c.denom;
        EXPECT_EQ(c.remainder, ToHex(r)) << c.numer << " % " << c.denom;

        // Either result alone, and results written over the operands.
        CBigNum onlyQ;
        BigNumDivide(numer, denom, nullptr, &onlyQ);
        EXPECT_EQ(c.quotient, ToHex(onlyQ));
        CBigNum n2 = numer;
        CBigNum d2 = denom;
        // The remainder goes over the numerator and the quotient over the denominator, so the
        // division has to be done with both operands before it overwrites them.
        BigNumDivide(n2, d2, &n2, &d2);
        EXPECT_EQ(c.remainder, ToHex(n2));
        EXPECT_EQ(c.quotient, ToHex(d2));
        CBigNum m = numer;
        m.Mod(m, denom);
        EXPECT_EQ(c.remainder, ToHex(m));
    }
}

TEST(CBigNum, DivideSmallerByLarger) {
    CBigNum numer = FromHex("123456789");
    CBigNum denom = FromHex("1000000000000000");
    // Starts at 5 so that a quotient left unwritten would show.
    CBigNum q(5u);
    CBigNum r;
    BigNumDivide(numer, denom, &r, &q);
    EXPECT_TRUE(q.IsZero());
    EXPECT_EQ("123456789", ToHex(r));
}

TEST(CBigNum, ModExpAgainstReference) {
    for (const auto & c : s_modExpCases) {
        CBigNum base = FromHex(c.base);
        CBigNum exponent = FromHex(c.exponent);
        CBigNum modulus = FromHex(c.modulus);
        CBigNum r;
        r.ModExp(base, exponent, modulus);
        EXPECT_EQ(c.result, ToHex(r)) << c.base << " ^ " << c.exponent << " mod " << c.modulus;
        base.ModExp(base, exponent, modulus);  // result over an operand
        EXPECT_EQ(c.result, ToHex(base));
    }
}

TEST(CBigNum, ModExpSmallCases) {
    struct Case { const char * base, * exponent, * modulus, * result; };
    // The last row can be checked by hand. Its modulus is 2^32 - 5, a prime, so exponents count
    // modulo 2^32 - 6. The exponent 2^32 then leaves 6, and 7^6 = 117649 = 0x1cb91.
    const Case cases[] = {
        { "1234", "0", "ffff", "1" },          // exponent 0 gives 1
        { "0", "5", "ffff", "0" },             // base 0 gives 0
        { "0", "0", "7", "1" },
        { "2", "a", "3e8", "18" },             // 2^10 mod 1000 = 24
        { "3", "ffffffff", "1", "0" },         // everything is 0 modulo 1
        { "5", "3", "80000000", "7d" },        // already normalised modulus
        { "7", "100000000", "fffffffb", "1cb91" },
    };
    for (const Case & c : cases) {
        CBigNum r;
        r.ModExp(FromHex(c.base), FromHex(c.exponent), FromHex(c.modulus));
        EXPECT_EQ(c.result, ToHex(r)) << c.base << " ^ " << c.exponent << " mod " << c.modulus;
    }
}

TEST(CBigNum, RandomFromSeed) {
    const uint8_t seedBytes[] = "seed material of 24 byte";
    // A length of 24 leaves out the string's terminating zero, so the seed is six whole limbs.
    CBigNum seed(24, seedBytes);
    CBigNum seedCopy = seed;
    CBigNum a;
    a.Random(512, &seed);
    // 512 bits are 16 limbs, but a top limb that happens to be zero is trimmed, so 15 is accepted
    // too.
    EXPECT_LE(a.Count(), 16u);
    EXPECT_GE(a.Count(), 15u);
    EXPECT_NE(0, seed.Compare(seedCopy));    // the seed moves on

    CBigNum b;
    b.Random(512, &seedCopy);                // same seed value, same draw
    EXPECT_EQ(ToHex(a), ToHex(b));
    EXPECT_EQ(ToHex(seed), ToHex(seedCopy));
    b.Random(512, &seedCopy);
    EXPECT_NE(ToHex(a), ToHex(b));

    CBigNum c;
    c.Random(33, &seed);
    ASSERT_LE(c.Count(), 2u);
    // 33 bits leave one bit for the second limb. Drawn as 0, the limb is trimmed away; if the limb
    // is there, it can hold nothing but 1.
    if (c.Count() == 2) {
        EXPECT_EQ(1u, c[1]);
    }

    // First limb from an empty seed, worked by hand: c = 0 ^ 123459876, two steps.
    CBigNum empty;
    c.Random(32, &empty);
    uint32_t c0 = 123459876;
    // One step multiplies with 32-bit wrap-around, adds the quotient by 44488 and keeps 31 bits.
    // From 123459876 the first step gives 264553971.
    uint32_t c1 = ((uint32_t)(48271u * c0) + c0 / 44488u) & 0x7FFFFFFF;
    uint32_t c2 = ((uint32_t)(48271u * c1) + c1 / 44488u) & 0x7FFFFFFF;
    ASSERT_EQ(1u, c.Count());
    // The limb takes the low 16 bits of both steps, the first step's in the lower half. The whole
    // of c2 goes back as the seed, which grows from no limbs to one.
    EXPECT_EQ((c1 & 0xFFFF) | (c2 << 16), c[0]);
    ASSERT_EQ(1u, empty.Count());
    EXPECT_EQ(c2, empty[0]);
}

TEST(CBigNum, RandomSeedRotation) {
    // A 3-limb seed and 4 output limbs: the pass ends at seed position 1, so the seed
    // is rotated to start there; the mask applies to the first pass only.
    CBigNum seed;
    seed.SetCount(3);
    seed[0] = 10;
    seed[1] = 20;
    seed[2] = 30;
    uint32_t s[3] = { 10, 20, 30 };
    uint32_t expect[4];
    unsigned p = 0;
    for (unsigned j = 0; j < 4; ++j) {
        // Positions run 0, 1, 2, 0. The fourth draw reads position 0 again, which by then holds
        // the c2 of the first draw, and takes it without the mask.
        uint32_t c = s[p] ^ (j < 3 ? 123459876u : 0u);
        uint32_t c1 = ((uint32_t)(48271u * c) + c / 44488u) & 0x7FFFFFFF;
        uint32_t c2 = ((uint32_t)(48271u * c1) + c1 / 44488u) & 0x7FFFFFFF;
        expect[j] = (c1 & 0xFFFF) | (c2 << 16);
        s[p] = c2;
        p = (p + 1) % 3;
    }
    CBigNum r;
    r.Random(128, &seed);
    ASSERT_EQ(4u, r.Count());
    for (unsigned j = 0; j < 4; ++j)
        EXPECT_EQ(expect[j], r[j]) << j;
    ASSERT_EQ(3u, seed.Count());
    EXPECT_EQ(s[1], seed[0]);
    EXPECT_EQ(s[2], seed[1]);
    EXPECT_EQ(s[0], seed[2]);
}

TEST(CBigNumDeathTest, Misuse) {
    CBigNum a(5u);
    CBigNum zero;
    CBigNum q;
    // EXPECT_EXIT runs the statement in a child process and matches its error output against a
    // regular expression, so dots in the pattern stand in for brackets.
    EXPECT_EXIT(BigNumDivide(a, zero, nullptr, &q), ::testing::ExitedWithCode(1), "b.Count.. && b.b.Count.. - 1.");
    EXPECT_EXIT(BigNumDivide(a, a, &q, &q), ::testing::ExitedWithCode(1), "failed: instance != remainder");
    EXPECT_EXIT(q.ShiftLeft(a, 32), ::testing::ExitedWithCode(1), "b < 8");
    EXPECT_EXIT(a.Random(32, &a), ::testing::ExitedWithCode(1), "seed != this");
    CBigNum::Val storage[2];
    // The number works on the caller's two limbs, so it cannot grow to three.
    CBigNum borrowed(storage, 2);
    EXPECT_EXIT(borrowed.SetCount(3), ::testing::ExitedWithCode(1), "m_borrowed");
}
