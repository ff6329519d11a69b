// Skill list: 1,300 entries filled into a list (their names decoded from a string file of
// the run's own and each entry placed by name in its group), then regrouped through the
// eight groupings and shown in the three views, on a device whose driver drops every
// record; against std::stable_sort of the same keys (group key, group, name) for the
// eight groupings in the same run. Prints microseconds per pass and the ratios: what
// the list's frames, decoding and sorted insertion cost over sorting the keys alone.
//   tools/winerun build/win64/bench/bench_ui_skill_list.exe
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "base/rtl/prop.h"
#include "benchframe.h"
#include "benchtime.h"
#include "engine/event/evt_local.h"
#include "engine/frame/frametext.h"
#include "engine/frame/frametimer.h"
#include "engine/text/text.h"
#include "vd/const/constskill.h"
#include "vd/pref/pref.h"
#include "vd/pref/prlocal.h"
#include "vd/ui/game/controls/gmctlsklistlocal.h"

namespace {

const unsigned ENTRIES          = 1300;
const uint32_t NAME_TEXT_FIRST  = 20000;
const unsigned STRINGS_PER_FILE = 1u << 17;
const float    FRAME_SECONDS    = 1.0f / 60;

void NoIdle (unsigned (*) (unsigned, unsigned)) {
}
void NoQuit () {
}
unsigned NowMs () {
    return GetTickCount();
}
uint64_t Counter () {
    return 0;
}
uint64_t CounterToUs (uint64_t ticks) {
    return ticks;
}
void NoSleep (unsigned) {
}
const EventPlatform s_noWorkers = { NoIdle, NoIdle, NoQuit, NowMs, Counter, CounterToUs, NoSleep, NoQuit };

void OpenContext () {
    EventSetPlatform(&s_noWorkers);
    EventSetFrameRate(0);
    EventContextCreateParams params = {};
    params.flags = EVENT_CONTEXT_FLAG_INTERACTIVE;
    EventContext * context = EventContextInit(params);
    PropContextSet(context->property);
    const struct { uint64_t realTime; uint32_t clockMs, paramBytes; } start = { 116444736000000000ull, 1000, 0 };
    EventContextRaise(context, EVENT_START, sizeof(start), &start, false, true);
}

// A pronounceable name of its own for every entry, in no order of the ids.
std::wstring Name (unsigned n) {
    static const wchar_t * s_parts[] = { L"ka", L"ri", L"mo", L"sen", L"tal", L"vor", L"eth", L"lun", L"dra", L"pel" };
    uint32_t x = n * 2654435761u + 12345;
    std::wstring name;
    for (int i = 0; i < 4; ++i, x /= 10)
        name += s_parts[x % 10];
    name[0] = (wchar_t)towupper(name[0]);
    return name;
}

void AddRecord (std::vector<uint8_t> * file, const std::wstring & text) {
    const size_t bytes = 6 + 2 * text.size();
    const uint8_t head[6] = { (uint8_t)bytes, (uint8_t)(bytes >> 8), 0, 0, 16, 0 };
    file->insert(file->end(), head, head + 6);
    for (wchar_t ch : text) {
        file->push_back((uint8_t)ch);
        file->push_back((uint8_t)(ch >> 8));
    }
}

bool WriteStrings (const wchar_t path[]) {
    std::vector<uint8_t> file;
    for (unsigned id = 0; id <= 100298; ++id) {
        std::wstring text;
        if (id == 8)
            text = L"%str1%";
        else if (id == GM_SKLIST_GROUP_TEXT_HEADER)
            text = L"%str1% (%num1%)";
        else if (id > NAME_TEXT_FIRST && id <= NAME_TEXT_FIRST + ENTRIES)
            text = Name(id - NAME_TEXT_FIRST);
        AddRecord(&file, text);
    }
    HANDLE handle = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool ok = handle != INVALID_HANDLE_VALUE && WriteFile(handle, file.data(), (DWORD)file.size(), &written, nullptr)
        && written == file.size();
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return ok;
}

// Rows spread over professions, attributes, campaigns, costs, recharges, activations and
// types, a tenth of them elite.
void StandInRows () {
    for (uint32_t skill = 1; skill <= ENTRIES; ++skill) {
        ConstSkill row = ConstSkillEmptyRow(skill);
        row.profession = (uint8_t)(skill % 11);
        row.attribute = (uint8_t)(skill % 7 ? skill % CHAR_ATTRIBS : CHAR_ATTRIBS);
        row.campaign = skill % 6;
        row.type = 1 + skill % 20;
        row.flags = skill % 10 ? 0 : SKILLFLAG_ELITE;
        row.energyCode = (uint8_t)(skill % 3 ? 1 + skill % 8 : 0);
        row.adrenaline = (uint16_t)(skill % 3 ? 0 : 25 * (1 + skill % 8));
        row.recharge = (skill % 5) * 5;
        row.activation = 0.25f * (float)(skill % 12);
        row.nameText = NAME_TEXT_FIRST + skill;
        ConstSkillStandIn(row);
    }
}

void OneFrame (HGrDevice device) {
    TextUpdate((unsigned)(FRAME_SECONDS * 1000));
    FrameTimersUpdateAll(FRAME_SECONDS);
    BenchOneFrame(device, FRAME_SECONDS);
}

// Frames until every name arrived, then one in which the groups place their entries.
void Settle (HGrDevice device) {
    OneFrame(device);
    for (int i = 0; i < 1000 && FrameTextPendingDecodes(); ++i)
        OneFrame(device);
    OneFrame(device);
}

struct Key {
    uint32_t     sortKey, groupId;
    std::wstring name;
};

} // namespace

int main () {
    OpenContext();
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"skl", 0, path);
    if (!WriteStrings(path)) {
        printf("no string file\n");
        return 1;
    }
    TextSetDownloadFunc(nullptr, STRINGS_PER_FILE);
    const wchar_t * table[] = { path };
    TextSetLanguageFiles(0, 1, table);
    HGrDevice device = BenchFrameStart(1024, 768, 12);
    if (!device)
        return 1;
    PrefSetLoaded();
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 0);
    PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, SKILL_LIST_VIEW_LARGE);
    StandInRows();

    FrameId list = 0;
    auto fill = [&] {
        list = FrameCreate(0, GM_CTL_SKILL_LIST_STYLE_NO_CARD, 0, GmCtlSkListProc, nullptr, nullptr);
        FrameSetRect(list, { 10, 10 }, { 420, 700 });
        for (uint32_t skill = 1; skill <= ENTRIES; ++skill) {
            const SkillListEntry entry = { skill, 0 };
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
        }
        Settle(device);
    };
    const double filled = BenchTime([&] {
        if (list)
            FrameDestroy(list);
        fill();
    }, 2.0);

    // Through the eight groupings (ending where it began), then the three views.
    const double regrouped = BenchTime([&] {
        for (uint32_t step = 1; step <= SKILL_LIST_SORT_METHODS; ++step) {
            PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, step % SKILL_LIST_SORT_METHODS);
            Settle(device);
        }
        for (uint32_t view : { SKILL_LIST_VIEW_SMALL, SKILL_LIST_VIEW_ROWS, SKILL_LIST_VIEW_LARGE }) {
            PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, view);
            OneFrame(device);
        }
    }, 2.0);
    uint32_t count = 0;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)(uintptr_t)1, &count);

    // The same keys sorted alone, a grouping at a time.
    std::vector<std::wstring> names(ENTRIES + 1);
    for (uint32_t skill = 1; skill <= ENTRIES; ++skill)
        names[skill] = Name(skill);
    size_t groups = 0;
    const double sorted = BenchTime([&] {
        groups = 0;
        for (uint32_t method = 0; method < SKILL_LIST_SORT_METHODS; ++method) {
            const GmSkListStrategy * strategy = GmCtlSkListGetStrategy(method);
            std::vector<Key> keys;
            keys.reserve(ENTRIES);
            for (uint32_t skill = 1; skill <= ENTRIES; ++skill) {
                const uint32_t id = strategy->groupId(skill, 0);
                keys.push_back({ method == 6 ? 0 : id, id, names[skill] });
            }
            std::stable_sort(keys.begin(), keys.end(), [] (const Key & a, const Key & b) {
                if (a.sortKey != b.sortKey)
                    return a.sortKey < b.sortKey;
                if (a.groupId != b.groupId)
                    return a.groupId < b.groupId;
                return a.name < b.name;
            });
            for (size_t i = 0; i < keys.size(); ++i)
                groups += !i || keys[i].groupId != keys[i - 1].groupId;
        }
    });

    printf("skill list, %u entries: fill %10.1f us/pass; 8 groupings + 3 views %10.1f us/pass; "
           "stable_sort of the 8 groupings' keys %8.1f us/pass (%zu groups); ratios %.1f and %.1f (copies of 1: %u)\n",
        ENTRIES, filled * 1e6, regrouped * 1e6, sorted * 1e6, groups, filled / sorted, regrouped / sorted, count);
    FrameDestroy(list);
    FrameRootDestroy();
    FrameModelCacheClear();
    GrDeviceDestroy(device);
    PropContextSet(nullptr);
    DeleteFileW(path);
    return 0;
}
