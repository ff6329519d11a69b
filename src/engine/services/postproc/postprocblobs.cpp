// The built-in post-processing materials, one compiled blob per pass role. Their
// shader programs are not built in yet: every role is empty, and the frame is drawn
// directly until they are.
#include "engine/services/postproc/postproclocal.h"
#include "base/rtl/err.h"

namespace {

const PostProcBlob s_builtIn[POSTPROC_BLOBS] = {};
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
