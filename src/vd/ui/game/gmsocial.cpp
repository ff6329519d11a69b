// The social interface's contexts: the tournament and observer ones (see gmsocial.h).
#include "vd/ui/game/gmsocial.h"
#include <unordered_map>
#include "base/rtl/err.h"

namespace {

// Tournament id -> the instance last viewed.
std::unordered_map<uint32_t, uint32_t> * s_atnContext;

} // namespace

void AtnContextCreate () {
    ASSERT(!s_atnContext);
    s_atnContext = new std::unordered_map<uint32_t, uint32_t>();
}

void AtnContextDestroy () {
    delete s_atnContext;
    s_atnContext = nullptr;
}

void AtnContextReset () {
    if (s_atnContext)
        s_atnContext->clear();
}

uint32_t AtnContextGetInstance (uint32_t tournamentId) {
    if (!s_atnContext)
        return 0;
    const auto found = s_atnContext->find(tournamentId);
    return found == s_atnContext->end() ? 0 : found->second;
}

void AtnContextSetInstance (uint32_t tournamentId, uint32_t instance) {
    if (!s_atnContext)
        return;
    if (instance)
        (*s_atnContext)[tournamentId] = instance;
    else
        s_atnContext->erase(tournamentId);
}

unsigned AtnContextGetCount () {
    return s_atnContext ? (unsigned)s_atnContext->size() : 0;
}
// The observer windows keep nothing per game-UI context (the picker and the collapse
// preferences outlive it); the context only marks its lifetime.
namespace {
uint8_t * s_obContext;
} // namespace

void ObContextCreate () {
    ASSERT(!s_obContext);
    s_obContext = new uint8_t(0);
}

void ObContextDestroy () {
    delete s_obContext;
    s_obContext = nullptr;
}

void ObContextReset () {
    ASSERT(s_obContext && "s_context");
}
