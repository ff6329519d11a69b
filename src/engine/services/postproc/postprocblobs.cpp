// The built-in post-processing materials, one compiled blob per pass role. The data is
// generated from the shader texts in shaders/ by the material writer of the tests, which
// also checks that it matches them.
#include "engine/services/postproc/postproclocal.h"
#include "base/rtl/err.h"

namespace {

#include "engine/services/postproc/postprocblobdata.inc"
const PostProcBlob * s_override[POSTPROC_BLOBS] = {};

} // namespace

const PostProcBlob * IPostProcGetBlob (uint32_t role) {
    ASSERT(role < POSTPROC_BLOBS);
    return s_override[role] ? s_override[role] : &s_builtIn[role];
}

void IPostProcSetBlob (uint32_t role, const PostProcBlob * blob) {
    ASSERT(role < POSTPROC_BLOBS);
    s_override[role] = blob;
}
