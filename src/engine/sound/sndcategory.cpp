// Sound categories: named groups with a volume, a reverb send, a default type and 3-D
// mode, and a limit on how many of their sounds play at once that follows the share of
// free voices. They come from the category init file, a profile read from the archive:
// every number in it is outside data, so limits are computed without overflow.
#include <cmath>
#include <cstdint>
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "engine/sound/sndlocal.h"

namespace {

const unsigned NAME_CHARS_MAX = SND_CATEGORY_NAME_BYTES - 1;
const uint32_t ID_BASE        = 0x30000000;
const uint32_t ID_MULTIPLIER  = 23;

// The digit of each lowercase letter: j/k, q/v and x/z share theirs.
const uint8_t s_digits[26] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9,               // a .. j
    9,                                          // k
    10, 11, 12, 13, 14, 15, 16, 17, 18, 19,     // l .. u
    15,                                         // v
    20, 21, 22,                                 // w x y
    21,                                         // z
};

THash<SndCategory> s_categories;
bool               s_noFile = true;   // no file loaded: categories get the fallback limits
bool               s_solo;            // some category is solo

// Fallback limits of categories made while no file is loaded.
const int FALLBACK_MIN_SOUNDS = 4;
const int FALLBACK_LIMIT      = 8;
const int FALLBACK_MAX_SOUNDS = 12;

void InitTable () {
    static bool s_initialised;
    if (!s_initialised) {
        s_initialised = true;
        s_categories.Init(&SndCategory::m_link, &SndCategory::m_id);
    }
}

// The name as the category keeps it: up to seven characters narrowed to bytes (ASCII
// as it is, anything else '?'), zero padded.
void NarrowName (const wchar_t name[], char out[SND_CATEGORY_NAME_BYTES]) {
    unsigned i = 0;
    for (; i < NAME_CHARS_MAX && name[i]; ++i)
        out[i] = name[i] < 0x80 ? (char)name[i] : '?';
    for (; i < SND_CATEGORY_NAME_BYTES; ++i)
        out[i] = 0;
}

float s_fraction = 1.0f;   // the free-voice fraction of the last update

} // namespace

uint32_t SndCategoryId (const wchar_t name[]) {
    char bytes[SND_CATEGORY_NAME_BYTES];
    NarrowName(name, bytes);
    // id = base + d0 + m0 x (d1 + m1 x (... + m5 x d6)), wrapping.
    uint32_t sum = 0;
    for (unsigned i = NAME_CHARS_MAX; i-- > 0; ) {
        const uint8_t ch = (uint8_t)bytes[i];
        const bool lower = ch >= 'a' && ch <= 'z';
        const uint32_t digit = lower ? s_digits[ch - 'a'] : 0;
        const uint32_t multiplier = lower ? ID_MULTIPLIER : 1;
        sum = i == NAME_CHARS_MAX - 1 ? digit : digit + multiplier * sum;
    }
    return ID_BASE + sum;
}

void SndCategory::UpdateLimit (float fraction, bool soloActive) {
    if ((soloActive && !m_solo) || m_mute) {
        m_limit = 0;
        return;
    }
    double n = floor((double)m_minSounds + ((double)m_maxSounds - (double)m_minSounds) * fraction + 0.5);
    n = n < (double)INT32_MIN ? (double)INT32_MIN : n > (double)INT32_MAX ? (double)INT32_MAX : n;
    const int64_t limit = (int64_t)n;
    const int64_t change = limit - m_limit;
    // One step of hysteresis: a limit that flickers between two values stays put.
    if (change > 1 || change < -1)
        m_limit = (int)limit;
}

SndCategory * SndFindOrCreateCategory (uint32_t id) {
    InitTable();
    if (SndCategory * category = s_categories.FindU32Direct(id))
        return category;
    SndCategory * category = new SndCategory();   // every field 0, the name empty
    category->m_id = id;
    if (s_noFile) {
        category->m_minSounds = FALLBACK_MIN_SOUNDS;
        category->m_limit     = FALLBACK_LIMIT;
        category->m_maxSounds = FALLBACK_MAX_SOUNDS;
    }
    s_categories.Add(category, id);
    return category;
}

SndCategory * SndGetCategory (uint32_t id) {
    InitTable();
    if (SndCategory * category = s_categories.FindU32Direct(id))
        return category;
    return SndFindOrCreateCategory(SND_CATEGORY_DEFAULT);
}

void SndLoadCategories (const wchar_t path[]) {
    InitTable();
    s_noFile = false;
    if (!path || !path[0]) {
        s_noFile = true;
        return;
    }

    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        wchar_t text[SND_PATH_TEXT_CHARS];
        LogMsgW(SND_LOG_WARNING, L"Sound: Failed to load category init file %s", SndPathText(path, text));
        s_noFile = true;
        ProfileClose(profile);
        return;
    }

    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar_t * name = ProfileSectionEnumNext(sections)) {
        if (StrLen(name) > NAME_CHARS_MAX) {
            LogMsg(SND_LOG_WARNING, "Sound: Category name '%S' is longer than seven characters", name);
            continue;
        }
        SndCategory * category = SndFindOrCreateCategory(SndCategoryId(name));
        category->m_volume    = ProfileGetInt(profile, name, L"Volume", 0, 0);
        category->m_effects   = ProfileGetInt(profile, name, L"Effects", SND_LEVEL_SILENT, 0);
        category->m_minSounds = ProfileGetInt(profile, name, L"MinSounds", 4, 0);
        category->m_maxSounds = ProfileGetInt(profile, name, L"MaxSounds", 8, 0);
        category->m_limit     = category->m_maxSounds;
        category->m_soundType = ProfileGetInt(profile, name, L"SoundType", 0, 0);
        if ((unsigned)category->m_soundType >= SND_NUM_TYPES) {
            LogMsg(SND_LOG_WARNING, "Sound: Category '%S' has an invalid SoundType %d", name, category->m_soundType);
            category->m_soundType = SND_TYPE_BACKGROUND;
        }
        category->m_3dMode    = ProfileGetInt(profile, name, L"3DMode", 0, 0);
        category->m_solo      = ProfileGetInt(profile, name, L"Solo", 0, 0);
        category->m_mute      = ProfileGetInt(profile, name, L"Mute", 0, 0);
        if (category->m_solo)
            s_solo = true;
        NarrowName(name, category->m_name);
        category->UpdateLimit(s_fraction, s_solo);
    }
    ProfileSectionEnumClose(sections);
    ProfileClose(profile);
}

void SndUpdateCategoryLimits (float fraction) {
    InitTable();
    s_fraction = fraction;
    for (SndCategory * category = s_categories.Head(); category; category = s_categories.Next(category))
        category->UpdateLimit(fraction, s_solo);
}

void SndDestroyCategories () {
    InitTable();
    while (SndCategory * category = s_categories.Head()) {
        s_categories.Remove(category);
        delete category;
    }
    s_solo = false;
}

void SndDevSetCategoryVolume (uint32_t, int) {}

int SndDevGetCategoryVolume (uint32_t) {
    return 0;
}
