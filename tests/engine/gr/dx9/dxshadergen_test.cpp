// The vertex-shader generator: listings through the system's helper library's
// disassembler against texts written from the generator's steps (the sweep against
// vs_1_1's limits creates its programs on the draw tests' device).
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>
#include "engine/gr/dx9/dxlocal.h"
#include "dxshadergen.h"

namespace {

// Feeds a key, a vertex format and a list of extra words to DxShaderGenGenerate and compares the
// program that comes out with a complete expected listing. Gen is the shared path: it generates
// tokens and bindings, hands the bindings back when asked, and returns the disassembled text of
// the tokens. Since whole listings are compared, a change of register numbers, instruction order
// or literal packing fails a case even when the program would compute the same result. If the
// helper library or its disassembler cannot be loaded, the text is "no disassembler", so the
// comparisons fail instead of being skipped.
std::string Gen (uint32_t key, uint32_t fvf, std::vector<uint32_t> words = {}, uint32_t skinLimit = 67,
                 std::vector<uint32_t> * bindingsOut = nullptr) {
    TArray<uint32_t> tokens, bindings;
    // The check does not stop the function, so after a failed generation the listing is still
    // compared and the output shows both failures. With no words the count is 0 and words.data()
    // may be null, so the count alone has to tell the generator that there is nothing to read.
    EXPECT_TRUE(DxShaderGenGenerate(&tokens, &bindings, key, fvf, (uint32_t)words.size(), words.data(), skinLimit));
    // The bindings are copied out because the array that holds them ends with this call.
    if (bindingsOut)
        bindingsOut->assign(bindings.Ptr(), bindings.Ptr() + bindings.Count());
    // The pointer behind this carries no length: the disassembler finds the end from the end token
    // in the stream itself, so a stream without one cannot be listed here.
    return DxTestDisassemble(tokens);
}

// The smallest program: a position and nothing else to compute, so one declaration and one
// transform. It is the case here that also looks at the bindings.
TEST(DxShaderGen, BareKeyListingAndBinding) {
    std::vector<uint32_t> bindings;
    EXPECT_EQ(
        "vs_1_1\n"
        "dcl_position0 v0\n"
        "m4x4 oPos.xyzw, v0.xyzw, c0.xyzw\n",
        Gen(0x80, D3DFVF_XYZ, {}, 67, &bindings));
    // The second word packs a register range, the first register in the low half and the number of
    // registers in the high half: 0 | 4 << 16 is c0 to c3, the four rows that m4x4 reads when the
    // listing names c0.
    EXPECT_EQ((std::vector<uint32_t>{ 5, 0 | 4 << 16 }), bindings);
}

// Listings of the generator's steps, one case per path: the literal table after the
// built-ins with replicate swizzles, shared vectors computed once, temporaries reused.
TEST(DxShaderGen, Listings) {
    // Each entry of words adds one output. In the skinned case 0 and 0x8000 | 0x20B end in oT0 and
    // oT1; in the last case the words with bit 17 write oD0, or oD1 with bit 18 as well, and the
    // third word is the first to reach oT0. Literals fill a register's four components in order of
    // first use before the next def opens: 765, 0.25, 1 and 0.5 fill c19, so 0 goes to c20.x. For
    // skinning, a v1.z of 2/255 gives 2 / 255 * 765 + 0.25 = 6.25, which the move to a0.x floors
    // to 6, so the matrix rows are c59 to c61.
    const struct { const char * what; uint32_t key, fvf; std::vector<uint32_t> words; const char * listing; } cases[] = {
        { "colour input: bit 8 copies v5, lights ignored", 0x100 | 0x80 | 0x12, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_NORMAL, {},
          "vs_1_1\n"
          "dcl_position0 v0\n"
          "dcl_normal0 v2\n"
          "dcl_color v5\n"
          "m4x4 oPos.xyzw, v0.xyzw, c0.xyzw\n"
          "mov oD0.xyzw, v5.xyzw\n" },
        { "0x2228 without a normal: reflection of the view eye vector about zero", 0x80, D3DFVF_XYZ, { 0x2228 },
          "vs_1_1\n"
          "def c7 = 1.00000000e+00, 0.00000000e+00, 0.00000000e+00, 0.00000000e+00\n"
          "dcl_position0 v0\n"
          "m4x4 oPos.xyzw, v0.xyzw, c0.xyzw\n"
          "m4x3 r0.xyz, v0.xyzw, c4.xyzw\n"
          "mov r0.w, c7.x\n"
          "dp3 r1.w, r0.xyzw, r0.xyzw\n"
          "rsq r1.w, r1.w\n"
          "mul r1.xyz, -r0.xyzw, r1.w\n"
          "dp3 r2.w, -r1.xyzw, c7.y\n"
          "add r2.w, r2.w, r2.w\n"
          "mad r2.xyz, -r2.w, c7.y, -r1.xyzw\n"
          "mov oT0.xyz, r2.xyzw\n" },
        { "dual lighting, one light: oD0 the light, oD1 ambient; 0.0 and 1.0 share c10", 0x300 | 0x80 | 1, D3DFVF_XYZ | D3DFVF_NORMAL, {},
          "vs_1_1\n"
          "def c10 = 0.00000000e+00, 1.00000000e+00, 0.00000000e+00, 0.00000000e+00\n"
          "dcl_position0 v0\n"
          "dcl_normal0 v2\n"
          "m4x4 oPos.xyzw, v0.xyzw, c0.xyzw\n"
          "m3x3 r0.xyz, v2.xyzw, c4.xyzw\n"
          "dp3 r0.w, r0.xyzw, r0.xyzw\n"
          "rsq r0.w, r0.w\n"
          "mul r0.xyz, r0.xyzw, r0.w\n"
          "mov r1.xyzw, c10.x\n"
          "mov r2.xyzw, c7.xyzw\n"
          "dp3 r3.x, r0.xyzw, -c8.xyzw\n"
          "max r3.x, r3.x, c10.x\n"
          "mad r1.xyzw, r3.x, c9.xyzw, r1.xyzw\n"
          "mov oD0.xyzw, r1.xyzw\n"
          "mov oD1.xyz, r2.xyzw\n"
          "mov oD1.w, c10.y\n" },
        { "skinned, wrap, two directional and one point light with range, height haze, texture matrix", 0x100 | 0x40 | 0x08 | 0x800 | 2, 0x8006 | D3DFVF_NORMAL | D3DFVF_TEX1, { 0, 0x8000 | 0x20B },
          "vs_1_1\n"
          "def c19 = 7.65000000e+02, 2.50000000e-01, 1.00000000e+00, 5.00000000e-01\n"
          "def c20 = 0.00000000e+00, 0.00000000e+00, 0.00000000e+00, 0.00000000e+00\n"
          "dcl_position0 v0\n"
          "dcl_blend v1\n"
          "dcl_normal0 v2\n"
          "dcl_texture0 v7\n"
          "mul r0.x, v1.z, c19.x\n"
          "add r0.x, r0.x, c19.y\n"
          "mov a0.x, r0.x\n"
          "m4x3 r0.xyz, v0.xyzw, c[a0.xyzw + 53].xyzw\n"
          "mov r0.w, c19.z\n"
          "m4x4 oPos.xyzw, r0.xyzw, c0.xyzw\n"
          "m3x3 r1.xyz, v2.xyzw, c[a0.xyzw + 53].xyzw\n"
          "dp3 r1.w, r1.xyzw, r1.xyzw\n"
          "rsq r1.w, r1.w\n"
          "mul r1.xyz, r1.xyzw, r1.w\n"
          "mov r2.xyzw, c4.xyzw\n"
          "dp3 r3.x, r1.xyzw, -c5.xyzw\n"
          "mad r3.x, r3.x, c19.w, c19.w\n"
          "mul r3.x, r3.x, r3.x\n"
          "max r3.x, r3.x, c20.x\n"
          "mad r2.xyzw, r3.x, c6.xyzw, r2.xyzw\n"
          "dp3 r3.x, r1.xyzw, -c7.xyzw\n"
          "mad r3.x, r3.x, c19.w, c19.w\n"
          "mul r3.x, r3.x, r3.x\n"
          "max r3.x, r3.x, c20.x\n"
          "mad r2.xyzw, r3.x, c8.xyzw, r2.xyzw\n"
          "sub r3.xyz, c9.xyzw, r0.xyzw\n"
          "dp3 r4.x, r3.xyzw, r3.xyzw\n"
          "rsq r4.x, r4.x\n"
          "mul r3.xyz, r3.xyzw, r4.x\n"
          "dp3 r4.y, r1.xyzw, r3.xyzw\n"
          "max r4.y, r4.y, c20.x\n"
          "mul r4.y, r4.y, r4.x\n"
          "mul r4.y, r4.y, c9.w\n"
          "rcp r4.z, r4.x\n"
          "slt r4.w, r4.z, c10.w\n"
          "mul r4.y, r4.y, r4.w\n"
          "mad r2.xyzw, r4.y, c10.xyzw, r2.xyzw\n"
          "mov oD0.xyz, r2.xyzw\n"
          "mov oD0.w, c19.z\n"
          "mov oT0.xy, v7.xyzw\n"
          "mov r2.xy, v2.xyzw\n"
          "mov r2.zw, c19.z\n"
          "dp4 r3.x, r2.xyzw, c11.xyzw\n"
          "dp4 r3.y, r2.xyzw, c12.xyzw\n"
          "mov oT1.xy, r3.xyzw\n"
          "dp4 r2.z, r0.xyzw, c16.xyzw\n"
          "mad r3.x, -r2.z, c17.z, c17.w\n"
          "mad r3.y, -r0.z, c18.z, c18.w\n"
          "mov r3.z, c19.z\n"
          "mad r3.z, -r2.z, c18.y, r3.z\n"
          "min r3.x, r3.x, r3.y\n"
          "max oFog.x, r3.x, r3.z\n" },
        { "packed frame: tangent-space eye vector, sphere map of the view normal, distance haze", 0x100, 0x48146, { 0x218, 0x400 | 0x2B },
          "vs_1_1\n"
          "def c9 = 7.65000000e+02, 2.50000000e-01, 1.00000000e+00, -1.00000000e+00\n"
          "def c10 = 5.00000000e-01, 0.00000000e+00, 0.00000000e+00, 0.00000000e+00\n"
          "dcl_position0 v0\n"
          "dcl_blend v1\n"
          "dcl_normal0 v2\n"
          "dcl_tangent v3\n"
          "dcl_binormal v4\n"
          "dcl_color v5\n"
          "dcl_texture0 v7\n"
          "mul r0.x, v1.z, c9.x\n"
          "add r0.x, r0.x, c9.y\n"
          "mov a0.x, r0.x\n"
          "m4x3 r0.xyz, v0.xyzw, c[a0.xyzw + 53].xyzw\n"
          "mov r0.w, c9.z\n"
          "m4x4 oPos.xyzw, r0.xyzw, c0.xyzw\n"
          "mov oD0.xyzw, v5.xyzw\n"
          "sub r1.xyz, c4.xyzw, r0.xyzw\n"
          "dp3 r1.w, r1.xyzw, r1.xyzw\n"
          "rsq r1.w, r1.w\n"
          "mul r1.xyz, r1.xyzw, r1.w\n"
          "mul r2.xyz, c[a0.xyzw + 53].xyzw, r1.x\n"
          "mad r2.xyz, c[a0.xyzw + 54].xyzw, r1.y, r2.xyzw\n"
          "mad r2.xyz, c[a0.xyzw + 55].xyzw, r1.z, r2.xyzw\n"
          "add r4.xyz, v3.xyzw, v3.xyzw\n"
          "add r4.xyz, r4.xyzw, c9.w\n"
          "dp3 r3.x, r4.xyzw, -r2.xyzw\n"
          "add r5.xyz, v4.xyzw, v4.xyzw\n"
          "add r5.xyz, r5.xyzw, c9.w\n"
          "dp3 r3.y, r5.xyzw, -r2.xyzw\n"
          "add r6.xyz, v2.xyzw, v2.xyzw\n"
          "add r6.xyz, r6.xyzw, c9.w\n"
          "dp3 r3.z, r6.xyzw, -r2.xyzw\n"
          "dp3 r3.w, r3.xyzw, r3.xyzw\n"
          "rsq r3.w, r3.w\n"
          "mul r3.xyz, r3.xyzw, r3.w\n"
          "mov oT0.xyz, r3.xyzw\n"
          "m3x3 r2.xyz, r6.xyzw, c[a0.xyzw + 53].xyzw\n"
          "dp3 r2.w, r2.xyzw, r2.xyzw\n"
          "rsq r2.w, r2.w\n"
          "mul r2.xyz, r2.xyzw, r2.w\n"
          "m3x3 r3.xyz, r2.xyzw, c5.xyzw\n"
          "dp3 r3.w, r3.xyzw, r3.xyzw\n"
          "rsq r3.w, r3.w\n"
          "mul r3.xyz, r3.xyzw, r3.w\n"
          "mad r7.x, r3.x, c10.x, c10.x\n"
          "mad r7.y, -r3.y, c10.x, c10.x\n"
          "mov oT1.xy, r7.xyzw\n"
          "dp4 r7.z, r0.xyzw, c7.xyzw\n"
          "mad oFog.x, -r7.z, c8.z, c8.w\n" },
        { "bits 17/18 to colours, 3-D texture matrix", 0x80, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, { 0x3B | 0x20000, 0x2C | 0x60000, 0x10000 | 0x200 },
          "vs_1_1\n"
          "def c13 = 5.00000000e-01, 1.00000000e+00, 0.00000000e+00, 0.00000000e+00\n"
          "dcl_position0 v0\n"
          "dcl_normal0 v2\n"
          "dcl_texture0 v7\n"
          "m4x4 oPos.xyzw, v0.xyzw, c0.xyzw\n"
          "m3x3 r0.xyz, v2.xyzw, c4.xyzw\n"
          "dp3 r0.w, r0.xyzw, r0.xyzw\n"
          "rsq r0.w, r0.w\n"
          "mul r0.xyz, r0.xyzw, r0.w\n"
          "mad oD0.xyzw, r0.xyzw, c13.x, c13.x\n"
          "m4x3 r1.xyz, v0.xyzw, c7.xyzw\n"
          "mov r1.w, c13.y\n"
          "mad oD1.xyzw, r1.wyzx, c13.x, c13.x\n"
          "mov r2.xyz, v7.xyzw\n"
          "mov r2.w, c13.y\n"
          "dp4 r3.x, r2.xyzw, c10.xyzw\n"
          "dp4 r3.y, r2.xyzw, c11.xyzw\n"
          "dp4 r3.zw, r2.xyzw, c12.xyzw\n"
          "mov oT0.xyz, r3.xyzw\n" },
    };
    // The expected text is a plain pointer, but Gen returns a std::string, so the comparison is of
    // characters and not of addresses. Each case runs with the default skin limit of 67, and its
    // name is printed on failure because the listings alone do not say which path was meant. A
    // failed case does not keep the later ones from running.
    for (const auto & c : cases)
        EXPECT_EQ(c.listing, Gen(c.key, c.fvf, c.words)) << c.what;
}

} // namespace
