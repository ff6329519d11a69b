// What the template windows share about names and order: the list's sort, the save
// dialog's lookup of a typed name, and the summary's skill panel's order and skills.
#include "vd/ui/game/templates/templateslocal.h"
#include <algorithm>
#include <string>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "vd/account/acctstore.h"
#include "vd/const/constskill.h"

namespace {

const uint32_t MAP_FLAG_SEALED      = 0x40000;
const uint32_t MAP_TYPE_SEALED      = 4;
const uint32_t SKILL_BAR_STAND_IN   = 3068;
const uint32_t SKILL_STAND_IN_FOR   = 411;

// Only A to Z are folded. Other letters, accented ones among them, have to match exactly.
wchar_t FoldAscii (wchar_t c) {
    return c >= L'A' && c <= L'Z' ? (wchar_t)(c - L'A' + L'a') : c;
}

// The mission maps that show the bar's stand-in.
bool StandInMap (uint32_t mapId) {
    return mapId == 796 || (mapId >= 823 && mapId <= 836);
}

} // namespace

// The group decides before the name, so the list's sections stay together whatever the names are.
// A null name sorts as an empty one.
int TemplatesListCompare (uint32_t groupA, const wchar_t nameA[], uint32_t groupB, const wchar_t nameB[]) {
    if (groupA != groupB)
        return groupA < groupB ? -1 : 1;
    return CtlNaturalCompare(nameA ? nameA : L"", nameB ? nameB : L"");
}

bool TemplatesNameEquals (const wchar_t a[], const wchar_t b[]) {
    ASSERT(a && b);
    for (; *a && *b; ++a, ++b)
        if (FoldAscii(*a) != FoldAscii(*b))
            return false;
    // True only if both strings ended at the same place: "abc" against "abcd" compares the
    // terminator with d and fails.
    return *a == *b;
}

// A trailing backslash asks for a folder, and anything else for a template. The id is set only
// when a folder or template is found; for the parent, nothing and clear results it stays 0.
TemplatesLookupKind TemplatesLookupName (const wchar_t typed[], const TemplatesNamed folders[], unsigned folderCount,
                        const TemplatesNamed templates[], unsigned templateCount, uint32_t * id) {
    ASSERT(typed && id);
    *id = 0;
    unsigned length = 0;
    while (typed[length])
        ++length;
    // "Builds\" looks for the folder "Builds", and "..\" gives the parent unless a folder has that
    // name. A lone "\" looks for an empty name.
    if (length && typed[length - 1] == L'\\') {
        // A folder of the one shown, by its last path component.
        const std::wstring folder(typed, length - 1);
        for (unsigned i = 0; i < folderCount; ++i) {
            if (folders[i].name && TemplatesNameEquals(folders[i].name, folder.c_str())) {
                *id = folders[i].id;
                return TEMPLATES_LOOKUP_FOLDER;
            }
        }
        return folder == L".." ? TEMPLATES_LOOKUP_PARENT : TEMPLATES_LOOKUP_NOTHING;
    }
    for (unsigned i = 0; i < templateCount; ++i) {
        if (templates[i].name && TemplatesNameEquals(templates[i].name, typed)) {
            *id = templates[i].id;
            return TEMPLATES_LOOKUP_TEMPLATE;
        }
    }
    return TEMPLATES_LOOKUP_CLEAR;
}

// Fills order with indexes from the lowest rank to the highest. The sort runs from high to low and
// is then reversed, which also reverses equal ranks: ranks 9, 12, 9 sort to 1, 0, 2 and come out
// as 2, 0, 1. Returns how many entries of order were written.
unsigned TemplatesAttribLineOrder (const AccountTemplateDataSkill & data, unsigned order[ACCOUNT_TEMPLATE_ATTRIBS]) {
    const unsigned count = data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    unsigned sorted[ACCOUNT_TEMPLATE_ATTRIBS];
    for (unsigned i = 0; i < count; ++i)
        sorted[i] = i;
    // Exchange neighbours only when strictly out of order: equal ranks keep their order.
    for (unsigned pass = 0; pass + 1 < count; ++pass)
        for (unsigned i = 0; i + 1 < count - pass; ++i)
            if (data.attribValue[sorted[i]] < data.attribValue[sorted[i + 1]]) {
                const unsigned swap = sorted[i];
                sorted[i] = sorted[i + 1];
                sorted[i + 1] = swap;
            }
    for (unsigned i = 0; i < count; ++i)
        order[i] = sorted[count - 1 - i];
    return count;
}

// Gives the form of a stored skill that suits the map. An empty or unknown id is returned
// unchanged and doesn't reach the table.
uint32_t TemplatesSummarySkill (uint32_t skill, uint32_t mapFlags, uint32_t mapType, uint32_t mapId) {
    if (!skill || skill >= SKILLS)
        return skill;
    if ((mapFlags & MAP_FLAG_SEALED) || mapType == MAP_TYPE_SEALED) {
        const ConstSkill & row = ConstSkillGetData(skill);
        if (row.linkedSkill != SKILLS && !(row.flags & SKILLFLAG_DECK_LINKED))
            skill = row.linkedSkill;
    }
    // Tested after the link, so a link to 411 is replaced as well. On map 830 skill 411 becomes
    // 3068; on map 840 it stays 411.
    if (skill == SKILL_STAND_IN_FOR && StandInMap(mapId))
        skill = SKILL_BAR_STAND_IN;
    return skill;
}

//============================================================================
// The list's content
//============================================================================
void CTemplatesListContent::SetType (uint32_t type) {
    ASSERT(type <= TEMPLATES_TYPE_NONE);
    m_type = type;
    // A path starts and ends with a backslash, and the root is that single character. Enter and
    // Fill rely on this when they cut off the first character to get the store's filter.
    m_path = L"\\";
    m_adopted.clear();
}

bool CTemplatesListContent::InFolder (uint32_t templateId) const {
    const std::wstring filter = m_path.substr(1);
    // The id is the enumeration's cursor as well as its result: it starts at 0 and has to be left
    // unchanged between calls.
    for (uint32_t id = 0; AccountCliTemplateGetNextInDir(m_type, filter.c_str(), &id); )
        if (id == templateId)
            return true;
    return false;
}

// Keeps a template that lies outside the folder shown in the list all the same. One that the
// folder already holds is refused, because Fill would list it twice.
void CTemplatesListContent::Adopt (uint32_t templateId) {
    if (m_type >= TEMPLATES_TYPE_NONE || AccountCliTemplateGetType(templateId) != m_type || InFolder(templateId))
        return;
    if (std::find(m_adopted.begin(), m_adopted.end(), templateId) == m_adopted.end())
        m_adopted.push_back(templateId);
}

void CTemplatesListContent::Forget (uint32_t templateId) {
    m_adopted.erase(std::remove(m_adopted.begin(), m_adopted.end(), templateId), m_adopted.end());
}

// Codes are twice the id for a folder, twice the id plus one for a template, and 0 for the parent
// entry. On false the path and the adopted templates are as before.
bool CTemplatesListContent::Enter (uint32_t code) {
    if (m_type >= TEMPLATES_TYPE_NONE || (code & 1))
        return false;
    if (!code) {
        if (m_path.size() <= 1)
            return false;
        // "\A\B\" goes up to "\A\".
        m_path.erase(m_path.find_last_of(L'\\', m_path.size() - 2) + 1);
        // Adopted templates belong to the folder that was shown when they arrived, so leaving it
        // drops them.
        m_adopted.clear();
        return true;
    }
    // Only a folder directly in the one shown.
    const std::wstring filter = m_path.substr(1);
    for (uint32_t id = 0; AccountCliTemplateGetNextDir(m_type, filter.c_str(), &id); ) {
        if (id != code / 2)
            continue;
        const std::wstring path = L"\\" + std::wstring(AccountCliTemplateGetDirName(id)) + L"\\";
        // The size has to leave room for a terminator, since the list control copies the path into
        // a buffer of ACCOUNT_TEMPLATE_NAME_CHARS.
        if (path.size() >= ACCOUNT_TEMPLATE_NAME_CHARS) {
            LogMsg(2, "Template list: a folder path of %u characters is too long to show", (unsigned)path.size());
            return false;
        }
        m_path = path;
        m_adopted.clear();
        return true;
    }
    return false;
}

// Without an agent there is nothing to judge by, so all templates count as usable. With one, a
// template that fails to load is put among the unusable.
uint32_t CTemplatesListContent::TemplateGroup (uint32_t templateId) const {
    if (!m_agent)
        return TEMPLATES_LIST_USABLE;
    bool usable = false;
    if (AccountCliTemplateGetType(templateId) == TEMPLATES_TYPE_SKILL) {
        AccountTemplateDataSkill data;
        usable = AccountCliTemplateLoadSkills(templateId, &data, nullptr) && TemplatesSkillsCanApply(m_agent, data, nullptr);
    }
    else {
        AccountTemplateDataEquip data;
        usable = AccountCliTemplateLoadEquipment(templateId, &data, nullptr)
            && TemplatesEquipmentCanApply(m_agent, data, nullptr, nullptr);
    }
    return usable ? TEMPLATES_LIST_USABLE : TEMPLATES_LIST_UNUSABLE;
}

void CTemplatesListContent::Fill (std::vector<TemplatesListItem> * items) const {
    ASSERT(items);
    items->clear();
    if (m_type >= TEMPLATES_TYPE_NONE)
        return;
    // The caller has to check this first, as CTemplatesList::Fill does.
    ASSERT(AccountCliTemplateIsReady(m_type));
    if (m_path.size() > 1)
        items->push_back({ 0, TEMPLATES_LIST_PARENT, L".." });
    const std::wstring filter = m_path.substr(1);
    for (uint32_t id = 0; AccountCliTemplateGetNextDir(m_type, filter.c_str(), &id); ) {
        const std::wstring path = AccountCliTemplateGetDirName(id);
        // The store gives the path from the root, but the entry shows its last part: "A\B" is
        // listed as "B".
        const size_t slash = path.find_last_of(L'\\');
        items->push_back({ id * 2, TEMPLATES_LIST_FOLDER, slash == std::wstring::npos ? path : path.substr(slash + 1) });
    }
    for (uint32_t id = 0; AccountCliTemplateGetNextInDir(m_type, filter.c_str(), &id); )
        items->push_back({ id * 2 + 1, TemplateGroup(id), AccountCliTemplateGetFileName(id) });
    for (uint32_t id : m_adopted)
        items->push_back({ id * 2 + 1, TemplateGroup(id), AccountCliTemplateGetFileName(id) });
    // Puts the adopted templates, appended last, in their place among the others. Entries that
    // compare equal keep the order in which they were added.
    std::stable_sort(items->begin(), items->end(), [] (const TemplatesListItem & a, const TemplatesListItem & b) {
        return TemplatesListCompare(a.group, a.name.c_str(), b.group, b.name.c_str()) < 0;
    });
}
