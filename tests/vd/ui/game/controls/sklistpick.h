// The player's pick in a skill list (gmctlsklist): a click on the first copy of a skill's
// entry, which the list reports to its owner. Selecting by the list's message is the
// owner's own doing and is not reported back, so the tests of the lists' owners pick
// as the player does. Header only, for the game's test program.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frame.h"
#include "vd/ui/game/controls/gmctlsklist.h"
#include "vd/ui/game/controls/gmctlsklistlocal.h"

namespace sklistpick {

// Clicks the skill's first entry; a failure of the test when the list has none.
inline void Pick (FrameId list, uint32_t skill) {
    const FrameId groups = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS));
    for (FrameId g = FrameGetRelative(groups, FRAME_REL_CHILD_FIRST, 0); g;
         g = FrameGetRelative(groups, FRAME_REL_CHILD_NEXT, g))
        if (const FrameId entry = CtlFrameListGetItemFrameId(FrameGetChild(g, GM_SKLIST_GROUP_CHILD_ENTRIES),
                GmCtlSkListEntryItemId(skill, 0))) {
            FrameNotifyParent(entry, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
            return;
        }
    ADD_FAILURE() << "no entry of skill " << skill;
}

// Picks the skill and answers the list's selection then.
inline SkillListEntry PickAndRead (FrameId list, uint32_t skill) {
    Pick(list, skill);
    SkillListEntry entry = {};
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &entry);
    return entry;
}

} // namespace sklistpick
