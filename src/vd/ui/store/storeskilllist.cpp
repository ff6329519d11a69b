// The skills a skill-unlock pack holds, grouped by profession under a header each, two
// to a row with their icons, sorted by name once every name of a group has arrived.
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vd/const/constchar.h"
#include "vd/const/constskill.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/store/storefile.h"
#include "vd/ui/store/storelocal.h"

namespace {

// Fills a scrollable list from a pack index, then completes it piece by piece as texts and files
// come in. The fill message makes the list control empty its groups, collect the skills of each
// profession, add header and row items under running ids, and request the name texts. A decoded
// text comes back with a key that leads to its group; once the whole group is named, it is sorted
// and its rows are handed their entries. Rows copy what they need to draw and poll before drawing
// until their icon files are there.
const unsigned CHAPTERS            = 6;
const unsigned PROFESSIONS         = 11;
const unsigned NAME_CHARS          = 128;
const TextId   s_professionText[PROFESSIONS] = {
    57818, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549,
};
const uint32_t SKILL_FLAG_ELITE    = 0x4;
// Either bit keeps a skill out of the groups and out of the counts that Fill returns.
const uint32_t SKILL_FLAGS_LEFT_OUT = 0x80000 | 0x2000000;
const uint32_t COLOR_TITLE         = 0xFFFFEAB8;
const uint32_t COLOR_ELITE         = 0xFFE6B932;
const uint32_t COLOR_NAME          = 0xFFF0F0F0;
const TextId   TEXT_TITLE          = 353;
const unsigned TITLE_TEXT_STYLE    = 8;
const uint32_t LIST_CHILD_VIEW     = 0;
const uint32_t LIST_CHILD_TITLE    = 1;
const Coord2u  OVERLAY_DIMS        = { 256, 128 };
const unsigned OVERLAY_CELL        = 56;
const unsigned OVERLAY_FRAME       = 0;
const unsigned OVERLAY_ELITE       = 2;
const float    ICON                = 32;
const uint32_t ROW_MSG_SET         = FRAME_MSG_EX;
const uint32_t HEADER_CHILD_NAME   = 0;
const uint32_t HEADER_CHILD_MARK   = 1;
const Coord2u  HEADER_MARK_DIMS    = { 16, 16 };

struct SkillEntry {
    // The chapter of the group, which is the pack's: a chapter-0 skill in a core pack carries the
    // pack's chapter here, not its own.
    uint32_t chapter;
    wchar_t  name[NAME_CHARS];
    uint32_t profession;
    uint32_t skill;
    bool     named;             // its name arrived (an empty text counts)
};

// Borrows a place inside a group's sorted array for the length of one ROW_MSG_SET. entries[1] may
// be read only when count is 2; in the last row of an odd group it would lie past the end.
struct SkillPair {
    const SkillEntry * entries;
    unsigned           count;           // 1 or 2
};

// The pack's chapter and professions; core: the chapter-0 skills come first and count
// apart.
struct Pack {
    uint32_t index;
    uint32_t chapter;
    // A count from profession 0 up, so 7 takes 0 to 6. It bounds an index into m_groups and must
    // not exceed PROFESSIONS.
    uint32_t professions;
    bool     core;
};
const Pack s_packs[] = {
    { 27, 1, 7, true }, { 28, 2, 9, true }, { 29, 3, 11, true }, { 49, 0, 6, false }, { 50, 1, 6, false },
    { 51, 2, 8, false }, { 52, 3, 10, false }, { 53, 4, 10, false },
};

// Packs chapter into bits 24-31, profession into 16-23 and skill into 0-15; OnDecodedText takes
// them apart again, so both must change together. Chapter 2, profession 5, skill 300 gives
// 0x0205012C.
uint32_t DecodeKey (uint32_t chapter, uint32_t profession, uint32_t skill) {
    ASSERT(chapter < 0xFF && profession < 0xFF && skill < 0xFFFF);
    return ((profession | chapter << 8) << 16) | skill;
}

// Sorted by name without case: a quicksort over an explicit stack of ranges.
void SortByName (SkillEntry * entries, unsigned count) {
    if (count < 2)
        return;
    struct Range {
        // Signed on purpose: when the smallest name sits at index 0, j ends at -1, and the range 0
        // to -1 must count as empty.
        int low, high;
    };
    TArray<Range> stack;
    stack.Add({ 0, (int)count - 1 });
    while (stack.Count()) {
        const Range range = stack[stack.Count() - 1];
        stack.SetCount(stack.Count() - 1);
        if (range.low >= range.high)
            continue;
        // A copy, not a reference, because the swaps below may move the pivot's own entry while
        // the scans still compare against it.
        const SkillEntry pivot = entries[(range.low + range.high) / 2];
        int i = range.low, j = range.high;
        while (i <= j) {
            // Both scans stop at a name equal to the pivot, which keeps them inside the range
            // without a bounds check.
            while (StrCmpI(entries[i].name, pivot.name) < 0)
                ++i;
            while (StrCmpI(entries[j].name, pivot.name) > 0)
                --j;
            if (i <= j) {
                const SkillEntry swap = entries[i];
                entries[i++] = entries[j];
                entries[j--] = swap;
            }
        }
        stack.Add({ range.low, j });
        stack.Add({ i, range.high });
    }
}

// The regional icon is used in territories 5 and 6 alone, and only where the row has one. The
// arrival check and the painting both ask here, so that they speak of the same file.
uint32_t SkillIcon (uint32_t skill) {
    const ConstSkill & row = ConstSkillGetData(skill);
    const unsigned territory = NetCliGetAccountTerritory();
    return (territory == 5 || territory == 6) && row.regionalIcon ? row.regionalIcon : row.icon;
}

//===========================================================================
// Header and row items
//===========================================================================
class CSkillHeader : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // data points at the create parameter, and the parameter itself is the profession number,
        // not an address. A missing or out-of-range one falls back to profession 0.
        const uintptr_t profession = data ? *(const uintptr_t *)data : 0;
        const CtlTextCreateParam name = { TextFromId(s_professionText[profession < PROFESSIONS ? profession : 0]) };
        FrameCreate(m_frameId, 0x300, HEADER_CHILD_NAME, CtlTextProc, (void *)&name, nullptr);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1)
            StoreAddArt(m_frameId, { 0, (render.height - HEADER_MARK_DIMS.y) * 0.5f, (float)HEADER_MARK_DIMS.x,
                (render.height + HEADER_MARK_DIMS.y) * 0.5f }, STORE_ART_MARK, HEADER_MARK_DIMS, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // 16 for the mark plus a gap of 4; OnMeasure adds the same 20, so the name gets the width
        // it asked for.
        const float x = HEADER_MARK_DIMS.x + 4.0f;
        FrameSetRect(FrameGetChild(m_frameId, HEADER_CHILD_NAME), { x, 0 }, { layout.width - x, layout.height });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const FrameSizeF name = StoreMeasure(FrameGetChild(m_frameId, HEADER_CHILD_NAME));
        measure.answer->w = name.w + HEADER_MARK_DIMS.x + 4.0f;
        measure.answer->h = name.h > HEADER_MARK_DIMS.y ? name.h : (float)HEADER_MARK_DIMS.y;
    }
};

class CSkillRow : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == ROW_MSG_SET) {
            if (data)
                Set(*(const SkillPair *)data);
            return 0;
        }
        // Lets a caller read what the row shows at present. An empty slot reports SKILLS as its
        // skill; without a result buffer the message goes on to the base class.
        if (hdr.msgId == STORE_SKILLS_MSG_ROW && result) {
            StoreSkillRowStatus & status = *(StoreSkillRowStatus *)result;
            for (unsigned slot = 0; slot < 2; ++slot) {
                status.skills[slot] = m_slots[slot].skill;
                status.loaded[slot] = m_slots[slot].loaded;
                status.colors[slot] = m_slots[slot].color;
            }
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        // The child codes 0 and 1 equal the slot numbers, which layout, measuring and Set all rely
        // on. The texts start empty, since the names are not known yet.
        for (uint32_t code = 0; code < 2; ++code) {
            const CtlTextCreateParam none = { nullptr };
            FrameCreate(m_frameId, 0x300, code, CtlTextProc, (void *)&none, nullptr);
        }
        FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
    }
    void OnRenderElapsed (void *) override {
        bool redraw = false;
        // Each slot is asked until its file has arrived, then left alone; both slots share one
        // redraw.
        for (Slot & slot : m_slots)
            if (slot.skill < SKILLS && !slot.arrived && Arrive(slot))
                redraw = true;
        if (redraw)
            FrameInvalidateContent(m_frameId);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!(render.layers & 1))
            return;
        const float line = FrameGetTextHeight(m_frameId);
        for (unsigned i = 0; i < 2; ++i) {
            const Slot & slot = m_slots[i];
            if (slot.skill >= SKILLS || !slot.loaded)
                continue;
            // Slot 1 starts at half the width, as its text does in OnLayout: in a row 400 wide the
            // icons start at 0 and 200, the names at 36 and 236.
            const float x = render.width * 0.5f * i;
            const FrameRectF icon = { x, line * 0.5f, x + ICON, line * 0.5f + ICON };
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(SkillIcon(slot.skill), path);
            const HGrTexture texture = GrTextureCreateFromFile(path, 0);
            const uint32_t op = 7, flags = 402;
            const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x3E0, 0);
            // Released before the material is tested, so a failed material leaves no texture
            // behind.
            GrTextureDestroy(texture);
            if (material) {
                FrameContentAddMaterial(m_frameId, icon, material, { 0, 0 }, { 1, 1 }, 0, nullptr);
                GrMaterialDestroy(material);
            }
            Overlay(icon, OVERLAY_FRAME);
            if (ConstSkillGetData(slot.skill).flags & SKILL_FLAG_ELITE)
                Overlay(icon, OVERLAY_ELITE);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float half = layout.width * 0.5f;
        for (uint32_t code = 0; code < 2; ++code)
            FrameSetRect(FrameGetChild(m_frameId, code), { half * code + ICON + 4, 0 },
                { half - ICON - 4 > 0 ? half - ICON - 4 : 0, layout.height });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float h = ICON;
        for (uint32_t code = 0; code < 2; ++code) {
            const FrameSizeF name = StoreMeasure(FrameGetChild(m_frameId, code));
            if (name.h > h)
                h = name.h;
        }
        measure.answer->w = measure.width;
        // The added half line is the offset OnPaint gives the icon from y 0; without it the icon
        // would reach past the row.
        measure.answer->h = h + FrameGetTextHeight(m_frameId) * 0.5f;
    }

private:
    struct Slot {
        // SKILLS, one past the valid numbers, marks an empty slot.
        uint32_t skill = SKILLS;
        bool     arrived = false;   // the icon's file is there: asked no more
        bool     loaded = false;    // and reads as an image: drawn
        uint32_t color = 0;
    };
    // Whether the slot's icon file has arrived; it is drawn only when it is an image.
    static bool Arrive (Slot & slot) {
        const uint32_t icon = SkillIcon(slot.skill);
        if (!StoreFileIsReady(icon))
            return false;
        slot.arrived = true;
        slot.loaded = StoreIsImage(icon);
        // True even for a file that is no image: the question is settled, and the polling must
        // end.
        return true;
    }
    // Replaces both slots from the pair and keeps no pointer to it in the slots, as the group's
    // array may be refilled later.
    void Set (const SkillPair & pair) {
        for (unsigned i = 0; i < 2; ++i) {
            Slot & slot = m_slots[i];
            const FrameId text = FrameGetChild(m_frameId, i);
            if (i >= pair.count) {
                slot = Slot();
                CtlTextSetText(text, L"");
                continue;
            }
            const SkillEntry & entry = pair.entries[i];
            // Starting from a fresh slot drops the old arrived and loaded marks, so the former
            // skill's state cannot carry over to the new one.
            slot = Slot();
            slot.skill = entry.skill;
            Arrive(slot);
            slot.color = ConstSkillGetData(entry.skill).flags & SKILL_FLAG_ELITE ? COLOR_ELITE : COLOR_NAME;
            CtlTextSetText(text, entry.name);
            FrameSendMsg(text, CTLTEXT_MSG_COLOR, &slot.color, nullptr);
        }
        FrameInvalidateContent(m_frameId);
    }
    // Cells lie side by side in the sheet, 56 wide: image 2 covers x 112 to 168 and y 0 to 56.
    void Overlay (const FrameRectF & icon, unsigned image) {
        StoreAddArt(m_frameId, icon, STORE_ART_SKILL_OVERLAY, OVERLAY_DIMS,
            { image * OVERLAY_CELL, 0, (image + 1) * OVERLAY_CELL, OVERLAY_CELL }, 0);
    }

    Slot m_slots[2];
};

uint32_t SkillHeaderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkillHeader>(hdr, data, result);
}

uint32_t SkillRowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkillRow>(hdr, data, result);
}

//===========================================================================
// The list
//===========================================================================
class CSkillList : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == STORE_SKILLS_MSG_FILL) {
            // The counts are ready at once, though the names follow later through OnDecodedText.
            const StoreSkillCounts counts = Fill(StoreMsgValueOf(data));
            if (result)
                *(StoreSkillCounts *)result = counts;
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        const CtlTextCreateParam title = { TextFromId(TEXT_TITLE) };
        const FrameId text = FrameCreate(m_frameId, 0x300, LIST_CHILD_TITLE, CtlTextProc, (void *)&title, nullptr);
        const uint32_t color = COLOR_TITLE;
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
        FrameSetTextStyle(text, TITLE_TEXT_STYLE);
        CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
        FrameCreate(m_frameId, 0x20300, LIST_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
    }
    // Stores one name and, when it was the last one missing, sorts the group and sets its rows.
    // Until then the rows stay blank, so nothing is seen jumping about.
    void OnDecodedText (void * data) override {
        const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
        const uint32_t skill = decoded.key & 0xFFFF;
        const uint32_t profession = (decoded.key >> 16) & 0xFF;
        const uint32_t chapter = decoded.key >> 24;
        if (chapter >= CHAPTERS || profession >= PROFESSIONS)
            return;
        Group & group = m_groups[chapter][profession];
        bool complete = true;
        for (unsigned i = 0; i < group.entries.Count(); ++i) {
            SkillEntry & entry = group.entries[i];
            // The loop runs on after a match, because complete must take in every entry of the
            // group.
            if (entry.skill == skill && !entry.named) {
                StrCopy(entry.name, decoded.text ? decoded.text : L"", NAME_CHARS);
                entry.named = true;
            }
            complete = complete && entry.named;
        }
        // A text for a group emptied by a newer fill ends here: it has no entries and no rows to
        // set.
        if (!complete || !group.entries.Count())
            return;
        SortByName(group.entries.Ptr(), group.entries.Count());
        const FrameId list = List();
        for (unsigned row = 0; row < group.rows; ++row) {
            const unsigned first = row * 2;
            // With 5 entries there are 3 rows; the last starts at entry 4, where one is left, so
            // its count is 1.
            const SkillPair pair = { group.entries.At(first), group.entries.Count() - first >= 2 ? 2u : 1u };
            if (const FrameId item = CtlFrameListGetItemFrameId(list, group.firstRow + row))
                FrameSendMsg(item, ROW_MSG_SET, (void *)&pair, nullptr);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId title = FrameGetChild(m_frameId, LIST_CHILD_TITLE);
        const float titleH = StoreMeasure(title, layout.width).h;
        FrameSetRect(title, { 0, layout.height - titleH }, { layout.width, titleH });
        FrameSetRect(FrameGetChild(m_frameId, LIST_CHILD_VIEW), { 0, 0 },
            { layout.width, layout.height - titleH > 0 ? layout.height - titleH : 0 });
    }

private:
    struct Group {
        TArray<SkillEntry> entries;
        // An item id, not a position in the list: Fill never reuses ids, and removed headers leave
        // gaps.
        unsigned           firstRow = 0;
        unsigned           rows = 0;
    };
    FrameId List () const { return CtlViewGetPage(FrameGetChild(m_frameId, LIST_CHILD_VIEW)); }

    // Adds the skills of one chapter and profession to a group that may belong to another chapter,
    // which is how chapter-0 skills join a core pack's groups. The caller picks the counter, and
    // skills left out do not raise it.
    void Append (Group & group, uint32_t groupChapter, uint32_t chapter, uint32_t profession, unsigned * count) {
        uint32_t last = 0, skill = 0;
        while (ConstSkillEnumAvailable(chapter, profession, &last, &skill)) {
            if (ConstSkillGetData(skill).flags & SKILL_FLAGS_LEFT_OUT)
                continue;
            SkillEntry entry = {};
            entry.chapter = groupChapter;
            entry.profession = profession;
            entry.skill = skill;
            group.entries.Add(entry);
            ++*count;
        }
    }

    // Rebuilds everything for a pack. Old items and groups go first, so an unknown index leaves an
    // empty list and zero counts.
    StoreSkillCounts Fill (uint32_t index) {
        StoreSkillCounts counts = {};
        const FrameId list = List();
        FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        for (auto & chapter : m_groups)
            for (Group & group : chapter) {
                group.entries.SetCount(0);
                group.rows = 0;
            }
        for (auto & chapter : m_shown)
            for (bool & shown : chapter)
                shown = false;
        m_items = 0;
        const Pack * pack = nullptr;
        for (const Pack & row : s_packs)
            if (row.index == index)
                pack = &row;
        if (!pack) {
            LogMsg(1, "Store: index %u is no skill pack", index);
            return counts;
        }
        for (uint32_t profession = 0; profession < pack->professions; ++profession) {
            Group & group = m_groups[pack->chapter][profession];
            // Headers and rows draw ids from one counter: a first group of 5 skills takes header 0
            // and rows 1 to 3, and the next header is 4.
            const uint32_t header = m_items++;
            CtlFrameListAddItem(list, 0x300, header, SkillHeaderProc, (void *)(uintptr_t)profession);
            m_shown[pack->chapter][profession] = true;
            if (pack->core)
                Append(group, pack->chapter, 0, profession, &counts.core);
            Append(group, pack->chapter, pack->chapter, profession, &counts.chapter);
            // Rounded up, so an odd skill gets a row of its own.
            group.rows = (group.entries.Count() + 1) / 2;
            group.firstRow = m_items;
            for (unsigned row = 0; row < group.rows; ++row)
                CtlFrameListAddItem(list, 0x300, m_items++, SkillRowProc, nullptr);
            // A pack without the core part drops the header of a profession that has no skills; a
            // core pack keeps it.
            if (!pack->core && !group.entries.Count()) {
                FrameSendMsg(list, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)header, nullptr);
                m_shown[pack->chapter][profession] = false;
            }
        }
        // A second pass, so that no name can arrive while its group is still being collected and
        // make a partial group look complete.
        for (uint32_t profession = 0; profession < pack->professions; ++profession) {
            const Group & group = m_groups[pack->chapter][profession];
            for (unsigned i = 0; i < group.entries.Count(); ++i) {
                const SkillEntry & entry = group.entries[i];
                FrameDecodeText(m_frameId, TextFromId(ConstSkillGetData(entry.skill).nameText),
                    DecodeKey(pack->chapter, profession, entry.skill));
            }
        }
        return counts;
    }

    unsigned m_items = 0;
    bool     m_shown[CHAPTERS][PROFESSIONS] = {};
    Group    m_groups[CHAPTERS][PROFESSIONS];
};

} // namespace

uint32_t StoreSkillListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkillList>(hdr, data, result);
}
