// The registry of named material constants.
#include "engine/gr/grmatconst.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

// Gives each constant name a small number that stays the same until shutdown, and finds the name
// again from that number. Lookups go through a hash table and then along a chain of names with
// equal hashes, comparing the text; a name not found is added with the next id. IGrMatConstStartup
// must run first.
struct CMatConst {
    THashLink<CMatConst> m_hash;
    uint32_t             m_nameHash;    // the table's key
    CMatConst *          m_sameHash;    // other names with the same hash, after the first
    uint32_t             m_id;
    uint32_t             m_registers;
    char *               m_name;        // in the entry's own block
};

struct GrMatConstState {
    THash<CMatConst> m_table;           // its full list keeps the order of registration
    uint32_t         m_nextId;

    GrMatConstState () : m_nextId(0) { m_table.Init(&CMatConst::m_hash, &CMatConst::m_nameHash); }
    ~GrMatConstState () {
        // Entries were built by placement new in a raw block, so they are destroyed by hand and
        // freed with MemFree after leaving the table.
        while (CMatConst * entry = m_table.Head()) {
            m_table.Remove(entry);
            entry->~CMatConst();
            MemFree(entry);
        }
    }
};

GrMatConstState * s_matConst;

} // namespace

void IGrMatConstStartup () {
    s_matConst = new GrMatConstState;
}

void IGrMatConstShutdown () {
    delete s_matConst;
    s_matConst = nullptr;
}

uint32_t DdiMatConstGetId (const char name[], uint32_t registers) {
    ASSERT(name);
    const uint32_t hash = StrHashA(name);
    CMatConst * first = s_matConst->m_table.FindU32Direct(hash);
    for (CMatConst * entry = first; entry; entry = entry->m_sameHash) {
        if (StrCmpA(entry->m_name, name))
            continue;
        if (entry->m_registers != registers) {
            LogMsg(2, "Constant %s already specified as %u registers not %u.", name, entry->m_registers, registers);
            // The smaller size wins: after 4 registers, a request for 2 lowers the entry to 2,
            // while one for 6 leaves it at 4. The id is the same either way.
            if (registers < entry->m_registers)
                entry->m_registers = registers;
        }
        return entry->m_id;
    }

    const unsigned nameBytes = StrBytesA(name);
    // One block holds the entry and its name, so a single MemFree releases both.
    CMatConst * entry = new (MEMALLOC(sizeof(CMatConst) + nameBytes, 0)) CMatConst;
    entry->m_nameHash  = hash;
    entry->m_sameHash  = nullptr;
    entry->m_id        = s_matConst->m_nextId++;
    entry->m_registers = registers;
    entry->m_name      = (char *)(entry + 1);
    memcpy(entry->m_name, name, nameBytes);
    s_matConst->m_table.Add(entry, hash);
    if (first) {
        // The new entry goes in directly behind the first: names A, B and C with one hash end up
        // as A, C, B.
        entry->m_sameHash = first->m_sameHash;
        first->m_sameHash = entry;
    }
    return entry->m_id;
}

uint32_t GrMatConstGetId (const char name[]) {
    return DdiMatConstGetId(name, 1);
}

const char * DdiMatConstGetName (uint32_t id) {
    // Ids are not indexed, so this walks the whole list. The name belongs to the entry and lasts
    // until shutdown.
    for (CMatConst * entry = s_matConst->m_table.Head(); entry; entry = s_matConst->m_table.Next(entry)) {
        if (entry->m_id == id)
            return entry->m_name;
    }
    return "";
}
