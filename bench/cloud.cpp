// Particle clouds: one 60 Hz update (integration with drag, the box and bounds) and one
// output of camera-facing quads for clouds of 1,000 and 10,000 particles, against a
// plain structure-of-arrays Euler loop over the same particles in the same run.
// Prints microseconds per call and the ratio of the cloud's update to the loop.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "benchtime.h"
#include "engine/gr/grcloudlocal.h"
#include "base/rtl/handle.h"

namespace {

// Runs the engine's particle cloud and a plain Euler loop from the same random start. For each
// size main fills the cloud's particle list directly and mirrors every particle into SoaParticles,
// so both sides hold exactly n. The cloud's update is timed before its output, which therefore
// draws the particles where the updates left them. EulerStep then advances its own arrays, which
// the cloud never touches.
struct SoaParticles {
    std::vector<float> px, py, pz, vx, vy, vz, ax, ay, az, age;
};

void EulerStep (SoaParticles & s, float dt) {
    const size_t n = s.px.size();
    for (size_t i = 0; i < n; ++i) {
        // Positions move by the velocity from before this step, as the velocities change only
        // afterwards. The loop takes its length from px, so all ten arrays must be equally long.
        s.px[i] += s.vx[i] * dt;
        s.py[i] += s.vy[i] * dt;
        s.pz[i] += s.vz[i] * dt;
        s.vx[i] += s.ax[i] * dt;
        s.vy[i] += s.ay[i] * dt;
        s.vz[i] += s.az[i] * dt;
        s.age[i] += dt;
    }
}

float Random (float scale) {
    // A rand() of 0 gives -scale / 2 and 32767 gives scale / 2, so Random(100) spans -50 to 50.
    return ((float)rand() / 32767 - 0.5f) * scale;
}

} // namespace

int main () {
    printf("particles  update us  output us  Euler us  update/Euler\n");
    srand(1);
    for (unsigned n : { 1000u, 10000u }) {
        HGrCloud cloud = GrCloudCreate(0, 1, { 0, 0, 0 }, { 0, 0, -9.8f }, 0.1f, 1e6f, 1e6f, 0, nullptr,
            GR_CLOUD_QUAD_GEOMETRY);
        CIGrCloud * ptr = IGrCloudFromHandle(cloud);
        SoaParticles soa;
        for (unsigned i = 0; i < n; ++i) {
            const GrCloudParticle p = { { Random(100), Random(100), Random(100) },
                                        { Random(10), Random(10), Random(10) }, { 0, 0, -9.8f }, 1, 0, 1e6f, 0 };
            ptr->m_particles.Add(p);
            // Every array grows by one zero first, which keeps the lengths equal; ax, ay and age
            // simply stay zero.
            for (auto * field : { &soa.px, &soa.py, &soa.pz, &soa.vx, &soa.vy, &soa.vz, &soa.ax, &soa.ay, &soa.az,
                                  &soa.age })
                field->push_back(0);
            soa.px.back() = p.position.x;
            soa.py.back() = p.position.y;
            soa.pz.back() = p.position.z;
            soa.vx.back() = p.velocity.x;
            soa.vy.back() = p.velocity.y;
            soa.vz.back() = p.velocity.z;
            soa.az.back() = -9.8f;
        }
        const double update = BenchTime([&] { ptr->Update(1.0f / 60, 0, nullptr); });
        // The buffers are sized from the cloud's own counts, taken after the timed updates and
        // just before the output that fills them.
        std::vector<GrEffectVertex> vertices(ptr->GetVertexCount());
        std::vector<uint16_t> indices(ptr->GetIndexCount());
        GrMatrix identity;
        GrMatrixIdentity(&identity);
        const double output = BenchTime([&] {
            uint32_t changed;
            ptr->OutputVertices((uint32_t)vertices.size(), vertices.data(), GR_EFFECT_FVF, (uint32_t)indices.size(),
                indices.data(), &identity, &identity, &changed, 0);
        });
        const double euler = BenchTime([&] { EulerStep(soa, 1.0f / 60); });
        printf("%9u %10.1f %10.1f %9.1f %13.2f\n", n, update * 1e6, output * 1e6, euler * 1e6, update / euler);
        HandleClose((HHandle)cloud);
    }
    return 0;
}
