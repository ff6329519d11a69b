// The rules both blends share: the order of a quad's corners by tile type, the layers
// that order gives, and the atlas grid the near chunks sample.
#include "engine/map/terrain/trntexlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/random.h"

namespace ITerrain {

uint8_t TerrainTexCornerCode (const uint8_t t[4]) {
    // Ties keep the earlier candidate: the order is part of the data's meaning, since
    // the first corner gives the base texture.
    unsigned A, a, M, m, B, b, C, c;
    if (t[0] <= t[1]) { A = t[0]; a = 0; M = t[1]; m = 1; }
    else              { A = t[1]; a = 1; M = t[0]; m = 0; }
    if (A > t[2]) { B = A; b = a; A = t[2]; a = 2; }
    else          { B = t[2]; b = 2; }
    if (A > t[3]) { C = A; c = a; A = t[3]; a = 3; }
    else          { C = t[3]; c = 3; }
    const unsigned first = a;
    if (M > B) {
        const unsigned T = M, i = m;
        M = B; m = b; B = T; b = i;
    }
    unsigned second;
    if (M <= C) {
        second = m;
    } else {
        second = c;
        C = M;
        c = m;
    }
    unsigned third, fourth;
    if (B <= C) { third = b; fourth = c; }
    else        { third = c; fourth = b; }
    return (uint8_t)(first | second << 2 | third << 4 | fourth << 6);
}

unsigned TerrainTexQuadLayers (uint8_t code, const uint8_t types[4], unsigned forced, CRandom * random,
    unsigned * variant, TileLayer layers[TILE_LAYERS_MAX], bool * dropped) {
    const unsigned drawn = random->Get() & 3;
    *variant = forced ? forced : drawn;
    *dropped = false;
    const unsigned s0 = code & 3;
    layers[0] = { (uint8_t)s0, 0 };
    unsigned count = 1;
    unsigned runType = types[s0];
    for (unsigned i = 1; i < 4; ++i) {
        const unsigned corner = code >> (2 * i) & 3;
        if (types[corner] == types[s0])
            continue;
        if (count > 1 && types[corner] == runType) {
            layers[count - 1].mask |= (uint8_t)(1 << corner);
            continue;
        }
        if (count == TILE_LAYERS_MAX) {
            *dropped = true;
            break;
        }
        runType = types[corner];
        layers[count++] = { (uint8_t)corner, (uint8_t)(1 << corner) };
    }
    return count;
}

void TerrainTexAtlasGrid (unsigned count, uint32_t * columns, uint32_t * rows) {
    unsigned l = 0;
    while ((1u << l) < count + 1)
        ++l;
    *rows = 1u << (l / 2);
    *columns = 1u << (l - l / 2);
}

} // namespace ITerrain
