// Character animation banks and the table of character animation rows.
//
// Every model file gets one bank, shared by all the characters that use it (file names
// compared without case): the model's sequence ids sorted, each with the model positions
// that carry it, its attachment keys, and a cache that resolves a row of the animation
// table in one of the 12 weapon stances, trying the row's fallback ids, the sequence
// fallbacks and the stance's order. A bank no character holds stays cached and goes at a
// sweep once it has been idle long enough.
//
// Models are downloaded: one with more sequences than a 16-bit bank index can hold gives
// a bank of its first AV_ANIM_BANK_SEQUENCES_MAX sequences, logged.
//
// Game thread only.
#include <algorithm>
#include <cstring>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "vd/agentview/avchar.h"

namespace {

//===========================================================================
// The animation rows
//===========================================================================
// Sequence codes of rows whose sequence is given by the caller, never by the bank.
const uint32_t SEQ_CINEMATIC = (uint32_t)-2;
const uint32_t SEQ_EMOTE     = (uint32_t)-3;
const uint32_t SEQ_SKILL     = (uint32_t)-4;

struct AnimRow {
    uint32_t sequence;
    uint32_t fallback;
    uint16_t priority;
    bool     singleVariant;     // attempt 0 of a candidate tries the stance itself only
    uint16_t stateBits;
    uint16_t extraBits;
    bool     keepsAltSwing;
    uint8_t  playFlags;
};

const AnimRow s_animRows[] = {
    { 0x33E48DF5, SEQ_NONE, 0x0, false, 0x0, 0x0, false, 0 },           // 0 idle, posture 0x4000
    { 0x33E48D3C, SEQ_NONE, 0x0, false, 0x0, 0x0, false, 0 },           // 1 idle, posture 0x2000
    { 0x33E46F23, SEQ_NONE, 0x0, false, 0x0, 0x0, false, 0 },           // 2 idle
    { 0x3712868A, SEQ_NONE, 0x1, false, 0x0, 0x0, true, 0 },            // 3 alert idle
    { 0x372F7BDC, SEQ_NONE, 0x10, false, 0x0, 0x0, false, 4 },          // 4 fidget, posture 0x4000
    { 0x370D234D, 0x33E3FEA7, 0x10, false, 0x0, 0x0, false, 4 },        // 5 fidget, posture 0x2000
    { 0x33E46E31, SEQ_NONE, 0x10, false, 0x0, 0x0, false, 4 },          // 6 fidget
    { 0x37128598, SEQ_NONE, 0x11, false, 0x0, 0x0, true, 4 },           // 7 alert fidget
    { 0x31B7057B, SEQ_NONE, 0x18, false, 0x0, 0x0, false, 4 },          // 8 entering posture 0x4000
    { 0x372F7CCE, SEQ_NONE, 0x18, false, 0x0, 0x0, false, 4 },          // 9 leaving it
    { 0x300025FB, SEQ_NONE, 0x18, false, 0x0, 0x0, false, 4 },          // 10 entering posture 0x2000
    { 0x370D243F, SEQ_NONE, 0x18, false, 0x0, 0x0, false, 4 },          // 11 leaving it
    { SEQ_EMOTE, SEQ_NONE, 0x20, false, 0x2, 0x0, false, 4 },           // 12 a given sequence once
    { SEQ_EMOTE, SEQ_NONE, 0x20, false, 0x2, 0x0, false, 0 },           // 13 ...looping
    { 0x3001CE8E, SEQ_NONE, 0x30, false, 0x0, 0x0, false, 4 },          // 14 drawing the weapon
    { 0x30022D0D, SEQ_NONE, 0x30, false, 0x0, 0x0, false, 4 },          // 15 form change
    { 0x33BBD495, SEQ_NONE, 0x30, false, 0x0, 0x0, false, 4 },          // 16 sheathing, weapon-draw pose
    { 0x365BE353, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 17 walking
    { 0x337428C9, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 18 backward
    { 0x3712C1C2, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 19
    { 0x372C6088, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 20
    { 0x365BD0E4, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 21 running while alert
    { 0x37136D6F, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 22
    { 0x372D0C35, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 23
    { 0x365BEA51, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 24 running
    { 0x304ED229, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 25
    { 0x304FEF53, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 26
    { 0x371386DC, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 27
    { 0x372D25A2, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 28
    { 0x35A3BF31, 0x00000000, 0x40, false, 0x8, 0x0, false, 0 },        // 29 status 0x8
    { 0x365BF223, 0x37316AC3, 0x40, false, 0x8, 0x0, false, 0 },        // 30 fast
    { 0x36FF1A97, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 31 turning in place
    { 0x304FEF10, SEQ_NONE, 0x40, false, 0x8, 0x0, false, 0 },          // 32
    { 0x35B1C59C, SEQ_NONE, 0x50, false, 0x0, 0x0, false, 4 },          // 33 pick up
    { 0x33D7112B, 0x300F0B66, 0x50, false, 0x400, 0x0, false, 4 },      // 34 resurrection
    { 0x3712868A, SEQ_NONE, 0x110, false, 0x0, 0x20, false, 0 },        // 35 attack wind-up
    { 0x30321B82, SEQ_NONE, 0x110, false, 0x1, 0x0, false, 0 },         // 36 cast preparation
    { 0x3158BD67, SEQ_NONE, 0x110, false, 0x1, 0x0, false, 0 },         // 37
    { 0x36557AF2, SEQ_NONE, 0x110, false, 0x1, 0x0, false, 0 },         // 38
    { 0x3719E6E0, SEQ_NONE, 0x110, false, 0x1, 0x0, false, 0 },         // 39
    { 0x305EA15B, SEQ_NONE, 0x110, false, 0x0, 0x0, false, 0 },         // 40
    { 0x337C96C1, SEQ_NONE, 0x120, false, 0x0, 0x20, false, 4 },        // 41 attack
    { 0x3001DCFE, SEQ_NONE, 0x120, false, 0x0, 0x20, false, 4 },        // 42 off-hand attack
    { 0x3011E7B1, SEQ_NONE, 0x120, false, 0x0, 0x20, false, 4 },        // 43
    { 0x34D2901F, SEQ_NONE, 0x120, true, 0x0, 0x20, false, 4 },         // 44 alternate swing
    { SEQ_SKILL, SEQ_NONE, 0x120, false, 0x0, 0x0, false, 4 },          // 45 skill attack
    { 0x34249693, SEQ_NONE, 0x120, false, 0x1, 0x0, false, 4 },         // 46 casts
    { 0x35621277, SEQ_NONE, 0x120, false, 0x1, 0x0, false, 4 },         // 47
    { 0x30398267, SEQ_NONE, 0x120, false, 0x1, 0x0, false, 4 },         // 48
    { 0x3160244C, SEQ_NONE, 0x120, false, 0x1, 0x0, false, 4 },         // 49
    { 0x305009BE, SEQ_NONE, 0x120, false, 0x1, 0x0, false, 4 },         // 50
    { 0x3176ABA3, SEQ_NONE, 0x120, false, 0x1, 0x0, false, 4 },         // 51
    { 0x37306E37, 0x30500FF1, 0x120, false, 0x1, 0x0, false, 4 },       // 52
    { 0x338019B5, SEQ_NONE, 0x180, false, 0x0, 0x0, false, 4 },         // 53 hit reaction
    { 0x36738A6D, SEQ_NONE, 0x180, false, 0x0, 0x0, false, 4 },         // 54 ...in posture 0x4000
    { 0x338019B5, 0x36D2D133, 0x200, false, 0x410, 0x0, false, 4 },     // 55 knockdown
    { 0x3001EFF5, SEQ_NONE, 0x201, false, 0x410, 0x0, false, 4 },       // 56 fall
    { 0x33E47BF0, SEQ_NONE, 0x200, false, 0x410, 0x0, false, 0 },       // 57 lying
    { 0x33D7112B, 0x300F0B66, 0x201, false, 0x410, 0x0, false, 4 },     // 58 getting up
    { SEQ_CINEMATIC, SEQ_NONE, 0x300, false, 0x0, 0x0, false, 4 },      // 59 cinematic
    { SEQ_CINEMATIC, SEQ_NONE, 0x300, false, 0x0, 0x0, false, 0 },      // 60 ...looping
    { 0x30213BC4, SEQ_NONE, 0x500, false, 0x0, 0x0, false, 7 },         // 61 dead
    { 0x30213BC4, SEQ_NONE, 0x500, false, 0x400, 0x0, false, 4 },       // 62 dying
};
static_assert(sizeof(s_animRows) / sizeof(s_animRows[0]) == CHAR_ANIMATIONS, "s_animRows out of step with CHAR_ANIMATIONS");

struct TriggerKind {
    uint16_t stateBit;
    bool     firedOnFlush;
};
const TriggerKind s_triggerKinds[] = {
    { 0, false },                       // 0
    { 0, true },                        // 1 end of alert
    { 0, true },                        // 2 attach the launch model
    { CHAR_STATE_SEQ_END, true },       // 3 end of the sequence
    { CHAR_STATE_DELAYED_ATTACK, true },// 4 delayed attack
    { CHAR_STATE_DELAYED_SKILL, true }, // 5 delayed skill
    { 0, true },                        // 6 start point
    { 0, true },                        // 7 hit point
    { 0, true },                        // 8 contact
    { 0, false },                       // 9 idle fidget
    { CHAR_STATE_FOOTSTEPS, false },    // 10 footstep
    { 0, false },                       // 11
    { 0, false },                       // 12
    { 0, true },                        // 13 end of the hit flash
    { 0, true },                        // 14 projectile arrival
    { 0, true },                        // 15 gadget launch
    { 0, true },                        // 16 pick-up complete
    { 0, false },                       // 17
    { 0, true },                        // 18 swing sound
    { 0, true },                        // 19 getting up
    { 0, false },                       // 20 item views
    { 0, true },                        // 21 attachment release
};
static_assert(sizeof(s_triggerKinds) / sizeof(s_triggerKinds[0]) == CHAR_TRIGGER_KINDS, "s_triggerKinds out of step");

//===========================================================================
// Stances
//===========================================================================
const unsigned STANCE_ORDER = 8;
struct Stance {
    char    letter;
    uint8_t order[STANCE_ORDER];
};
const Stance s_stances[] = {
    { 'u', { 0, 1, 9, 5, 3, 4, 8, 7 } },
    { 's', { 1, 9, 5, 0, 3, 4, 8, 7 } },
    { 'w', { 2, 1, 9, 5, 0, 3, 4, 7 } },
    { 'h', { 3, 4, 2, 1, 9, 0, 8, 7 } },
    { 'b', { 4, 1, 2, 9, 0, 3, 8, 7 } },
    { 't', { 5, 1, 7, 8, 0, 4, 3, 9 } },
    { 'p', { 6, 3, 4, 0, 1, 8, 7, 9 } },
    { 'r', { 7, 1, 2, 8, 9, 0, 4, 3 } },
    { 'c', { 8, 7, 1, 2, 9, 0, 3, 4 } },
    { 'd', { 9, 1, 2, 5, 0, 3, 8, 4 } },
    { 'y', { 10, 3, 8, 2, 1, 0, 7, 9 } },
    { 'a', { 11, 5, 1, 8, 2, 7, 3, 9 } },
};
static_assert(sizeof(s_stances) / sizeof(s_stances[0]) == AV_ANIM_STANCES, "s_stances out of step with AV_ANIM_STANCES");

const uint32_t s_idleIds[] = { 0x3036F616, 0x313AC9D1, 0x358F8A7B, 0x48A1B171, 0x5E4178FF, 0xBEC590C6 };

// Resolution cache values: 0 unresolved, CACHE_NONE no sequence, else an entry index.
// An entry whose index is CACHE_NONE itself (the last of a full bank) is not cached.
const uint16_t CACHE_NONE    = 0xFFFF;
const unsigned CACHE_ENTRIES = AV_ANIM_STANCES * CHAR_ANIMATIONS;
const unsigned FILE_NAME_MAX = 260;

struct Entry {
    uint32_t id;
    uint32_t first;         // into m_positions
    uint32_t count;
};

} // namespace

struct AvAnimBank {
    THashLink<AvAnimBank> m_hash;
    TLink<AvAnimBank>     m_idleLink;
    const wchar_t *       m_name = nullptr;
    unsigned              m_refs = 1;           // the cache's
    unsigned              m_releasedAt = 0;     // TimeGetMs of the release to the cache
    uint16_t              m_cache[CACHE_ENTRIES] = {};
    std::vector<Entry>    m_entries;            // sorted by id; entry 0 a placeholder
    std::vector<uint32_t> m_positions;          // model positions, by entry
    std::vector<uint32_t> m_idles;
    std::vector<uint32_t> m_attachKeys;         // sorted

    ~AvAnimBank () { delete[] m_name; }
    const Entry * Find (uint32_t id) const;
};

namespace {

struct BankCache {
    THash<AvAnimBank> banks;
    TList<AvAnimBank> idle;
    unsigned          lastSweep = 0;
    bool              swept = false;

    BankCache () {
        banks.Init(&AvAnimBank::m_hash, &AvAnimBank::m_name);
        idle.SetLinkOffset(&AvAnimBank::m_idleLink);
    }
};

BankCache & Cache () {
    static BankCache s_cache;
    return s_cache;
}

void DestroyBank (AvAnimBank * bank) {
    Cache().banks.Remove(bank);
    bank->m_idleLink.Unlink();
    delete bank;
}

void Sweep () {
    BankCache & cache = Cache();
    const unsigned now = TimeGetMs();
    if (cache.swept && (int)(now - cache.lastSweep) < (int)AV_ANIM_BANK_SWEEP_MS)
        return;
    cache.swept = true;
    cache.lastSweep = now;
    for (AvAnimBank * bank = cache.idle.Head(); bank; ) {
        AvAnimBank * next = cache.idle.Next(bank);
        if ((int)(now - bank->m_releasedAt) > (int)AV_ANIM_BANK_IDLE_MS)
            DestroyBank(bank);
        bank = next;
    }
}

AvAnimBank * CreateBank (HModel model, const wchar_t name[], bool collectIdles) {
    AvAnimBank * bank = new AvAnimBank;
    const unsigned chars = StrLen(name) + 1;
    wchar_t * copy = new wchar_t[chars];
    memcpy(copy, name, chars * sizeof(wchar_t));
    bank->m_name = copy;

    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    uint32_t count = ids.Count();
    if (count > AV_ANIM_BANK_SEQUENCES_MAX) {
        LogMsgW(2, L"Model %s has %u sequences; its animation bank keeps the first %u", name, count,
            AV_ANIM_BANK_SEQUENCES_MAX);
        count = AV_ANIM_BANK_SEQUENCES_MAX;
    }
    // {id, model position}, sorted: equal ids keep their model order.
    std::vector<uint64_t> sorted(count);
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = (uint64_t)ids[i] << 32 | i;
    std::sort(sorted.begin(), sorted.end());
    bank->m_entries.push_back({ 0, 0, 0 });
    bank->m_positions.reserve(count);
    for (uint64_t pair : sorted) {
        const uint32_t id = (uint32_t)(pair >> 32);
        Entry & last = bank->m_entries.back();
        if (bank->m_entries.size() > 1 && last.id == id)
            ++last.count;
        else
            bank->m_entries.push_back({ id, (uint32_t)bank->m_positions.size(), 1 });
        bank->m_positions.push_back((uint32_t)pair);
    }
    ASSERT(bank->m_entries.size() <= (size_t)AV_ANIM_BANK_SEQUENCES_MAX + 1);
    if (collectIdles) {
        for (size_t e = 1; e < bank->m_entries.size(); ++e) {
            const uint32_t id = bank->m_entries[e].id;
            if ((id - 0x30000000u) % 23 == 4 && std::binary_search(std::begin(s_idleIds), std::end(s_idleIds), id))
                bank->m_idles.push_back(id);
        }
    }
    TArray<uint32_t> keys;
    ModelGetAttachKeys(model, &keys);
    bank->m_attachKeys.assign(keys.Ptr(), keys.Ptr() + keys.Count());
    std::sort(bank->m_attachKeys.begin(), bank->m_attachKeys.end());
    return bank;
}

bool IsGivenSequence (uint32_t id) {
    return id == SEQ_NONE || id == SEQ_CINEMATIC || id == SEQ_EMOTE || id == SEQ_SKILL;
}

// The entry index of a base number in a stance, 0 when the bank lacks it.
uint32_t FindEntry (const AvAnimBank * bank, uint32_t base, unsigned stance) {
    const Entry * entry = bank->Find(AnimStanceSequenceId(base, s_stances[stance].letter));
    return entry ? (uint32_t)(entry - bank->m_entries.data()) : 0;
}

uint32_t Resolve (const AvAnimBank * bank, uint32_t stance, uint32_t animation) {
    const AnimRow & row = s_animRows[animation];
    const Stance & order = s_stances[stance];
    for (uint32_t candidate : { row.sequence, row.fallback }) {
        if (IsGivenSequence(candidate))
            continue;
        for (unsigned attempt = 0; attempt <= SEQ_FALLBACKS; ++attempt) {
            const uint32_t base = AvSeqFallback(candidate, attempt);
            if (base == SEQ_NONE)
                continue;
            const unsigned tries = attempt == 0 && row.singleVariant ? 1 : STANCE_ORDER;
            bool tried[AV_ANIM_STANCES] = {};
            for (unsigned i = 0; i < tries; ++i) {
                tried[order.order[i]] = true;
                if (const uint32_t entry = FindEntry(bank, base, order.order[i]))
                    return entry;
            }
            if (tries == 1)
                continue;
            for (unsigned other = 0; other < AV_ANIM_STANCES; ++other)
                if (!tried[other])
                    if (const uint32_t entry = FindEntry(bank, base, other))
                        return entry;
        }
    }
    return 0;
}

} // namespace

const Entry * AvAnimBank::Find (uint32_t id) const {
    // Entry 0 is the placeholder: search after it.
    auto first = m_entries.begin() + 1;
    auto it = std::lower_bound(first, m_entries.end(), id, [] (const Entry & e, uint32_t v) { return e.id < v; });
    return it != m_entries.end() && it->id == id ? &*it : nullptr;
}

//===========================================================================
// Banks
//===========================================================================
AvAnimBank * AvAnimBankGet (HModel model, bool collectIdles) {
    ASSERT(model);
    Sweep();
    // A model still loading has neither its name nor its sequences yet.
    if (!ModelIsLoaded(model))
        return nullptr;
    wchar_t name[FILE_NAME_MAX];
    name[0] = 0;
    ModelGetFileName(model, FILE_NAME_MAX, name);
    name[FILE_NAME_MAX - 1] = 0;
    BankCache & cache = Cache();
    AvAnimBank * bank = cache.banks.FindStrI(name);
    if (bank) {
        bank->m_idleLink.Unlink();
    }
    else {
        bank = CreateBank(model, name, collectIdles);
        cache.banks.Add(bank, StrHashI(bank->m_name));
    }
    ++bank->m_refs;
    return bank;
}

void AvAnimBankRelease (AvAnimBank * bank) {
    if (!bank)
        return;
    Sweep();
    ASSERT(bank->m_refs > 0);
    --bank->m_refs;
    if (!bank->m_hash.IsLinked()) {
        // Left behind by AvAnimBanksDestroy: the last holder frees it.
        if (!bank->m_refs)
            delete bank;
    }
    else if (bank->m_refs == 1) {
        bank->m_releasedAt = TimeGetMs();
        Cache().idle.LinkTail(bank);
    }
}

void AvAnimBanksDestroy () {
    BankCache & cache = Cache();
    while (AvAnimBank * bank = cache.banks.Head()) {
        if (bank->m_refs == 1) {
            DestroyBank(bank);
            continue;
        }
        // A view that outlives the module (one the manager frees later) keeps its bank
        // until it lets go.
        LogMsgW(2, L"Animation bank %s still held by %u views at shutdown", bank->m_name, bank->m_refs - 1);
        cache.banks.Remove(bank);
        bank->m_idleLink.Unlink();
        --bank->m_refs;
    }
    cache.swept = false;
}

unsigned AvAnimBankCount () {
    unsigned count = 0;
    for (AvAnimBank * bank = Cache().banks.Head(); bank; bank = Cache().banks.Next(bank))
        ++count;
    return count;
}

bool AnimBankHasAttachKey (const AvAnimBank * bank, uint32_t key) {
    return bank && std::binary_search(bank->m_attachKeys.begin(), bank->m_attachKeys.end(), key);
}

bool AnimBankHasSequenceId (const AvAnimBank * bank, uint32_t sequence) {
    return bank && bank->Find(sequence);
}

bool AnimBankFindSequence (AvAnimBank * bank, uint32_t stance, uint32_t animation, uint32_t * sequence,
        uint32_t * position) {
    ASSERT(animation < CHAR_ANIMATIONS);
    *sequence = SEQ_NONE;
    *position = 0;
    if (!bank || stance >= AV_ANIM_STANCES)
        return false;
    uint16_t & cached = bank->m_cache[stance + animation * AV_ANIM_STANCES];
    if (cached == CACHE_NONE)
        return false;
    uint32_t index = cached;
    if (!index) {
        index = Resolve(bank, stance, animation);
        if (!index) {
            cached = CACHE_NONE;
            return false;
        }
        if (index != CACHE_NONE)
            cached = (uint16_t)index;
    }
    const Entry & entry = bank->m_entries[index];
    *sequence = entry.id;
    *position = bank->m_positions[entry.first + (entry.count > 1 ? RandGet() % entry.count : 0)];
    return true;
}

bool AnimBankFindStanceSequence (const AvAnimBank * bank, uint32_t stance, uint32_t base, uint32_t * position) {
    *position = 0;
    if (!bank || stance >= AV_ANIM_STANCES)
        return false;
    const uint8_t * order = s_stances[stance].order;
    for (unsigned tried : { (unsigned)stance, (unsigned)order[1], (unsigned)order[2], 0u }) {
        if (const uint32_t index = FindEntry(bank, base, tried)) {
            *position = bank->m_positions[bank->m_entries[index].first];
            return true;
        }
    }
    return false;
}

uint32_t AnimBankPickIdle (const AvAnimBank * bank) {
    if (!bank || bank->m_idles.empty())
        return SEQ_NONE;
    return bank->m_idles[RandGet() % bank->m_idles.size()];
}

uint32_t AnimStanceSequenceId (uint32_t base, char letter) {
    return AvSeqDerivedId(base, (wchar_t)letter);
}

//===========================================================================
// Rows and trigger kinds
//===========================================================================
void AnimStateBits (uint32_t current, uint32_t next, uint32_t * set, uint32_t * clear) {
    ASSERT(next < CHAR_ANIMATIONS);
    const AnimRow & row = s_animRows[next];
    *set = (uint32_t)row.stateBits | row.extraBits;
    *clear = row.keepsAltSwing ? 0 : CHAR_STATE_ALT_SWING;
    if (current < CHAR_ANIMATIONS)
        *clear |= s_animRows[current].stateBits;
}

uint32_t CharAnimPriority (int32_t row) {
    return row >= 0 && row < (int32_t)CHAR_ANIMATIONS ? s_animRows[row].priority : 0;
}

uint32_t CharAnimPlayFlags (int32_t row) {
    return row >= 0 && row < (int32_t)CHAR_ANIMATIONS ? s_animRows[row].playFlags : 0;
}

uint32_t CharTriggerStateBit (uint32_t kind) {
    return kind < CHAR_TRIGGER_KINDS ? s_triggerKinds[kind].stateBit : 0;
}

bool CharTriggerFiredOnFlush (uint32_t kind) {
    return kind < CHAR_TRIGGER_KINDS && s_triggerKinds[kind].firedOnFlush;
}
