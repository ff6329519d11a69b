// The party client's notices: the texts of the notice codes and of the battle notices,
// and their posting to the chat and the interface.
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/comm/commcli.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partylocal.h"

namespace {

const uint32_t s_partyNoticeText[PARTY_NOTICES] = {
    59896, 63117, 100298, 2582, 2583, 2584, 62668, 55090, 55091, 2585,
    2587, 2588, 2589, 62670, 2590, 2591, 59836, 59837, 61676, 59897,
    64065, 64066, 64067, 61677, 59898, 59838, 59899, 61678, 59900, 64903,
    68607, 80958, 2592, 100298, 2593, 2594, 2595, 2596, 2597, 2598,
    100298, 100298, 2599, 2600, 75274, 77637, 2601, 2602, 2603, 2604,
    2605, 2606, 2607, 2608, 2609, 2610, 2611, 2612, 2613, 2614,
    2615, 57807, 57808, 2616, 51802, 2617, 51803, 2618, 57809, 2619,
    82876, 83575, 83576, 85987, 88098, 88099, 89153, 89154, 89155, 89156,
};

const uint32_t s_partyBattleNoticeText[PARTY_BATTLE_NOTICES] = {
    33746, 2620, 2621, 2622, 2623, 2624, 2625, 51804,
};

// A code without a text of its own says "not possible now".
const TextId   TEXT_NOTICE_FALLBACK = 2599;
const TextId   TEXT_NOTICE_70_PARAM = 82779;
const uint32_t NOTICE_LEVELS_MIN    = 46;
const uint32_t NOTICE_LEVELS_MAX    = 47;
const uint32_t NOTICE_PARTY_SIZE    = 68;
const uint32_t NOTICE_NESTED        = 70;

// The current map's row; none (no map yet) reads as zeros.
ConstMissionClientData MapData () {
    const uint32_t map = MissionCliGetMapId();
    if (map >= MISSIONS)
        return ConstMissionClientData {};
    return ConstMissionGetClientData(map);
}

} // namespace

const wchar_t * PartyCliText (uint32_t code) {
    if (code >= PARTY_NOTICES)
        return nullptr;
    const TextId id = s_partyNoticeText[code];
    if (id == TEXT_ID_NONE)
        return TextFromId(TEXT_NOTICE_FALLBACK);
    switch (code) {
        case NOTICE_LEVELS_MIN:
        case NOTICE_LEVELS_MAX: {
            const ConstMissionClientData data = MapData();
            return TextEncode(id, TEXT_PARAM_NUM_FIRST, data.minLevel, TEXT_PARAM_NUM_FIRST + 1, data.maxLevel, 0);
        }
        case NOTICE_PARTY_SIZE: {
            const ConstMissionClientData data = MapData();
            // A table whose minimum exceeds its maximum has no room to report.
            const uint32_t room = data.maxPartySize > data.minPartySize ? data.maxPartySize - data.minPartySize : 0;
            return TextEncode(id, TEXT_PARAM_NUM_FIRST, room, 0);
        }
        case NOTICE_NESTED:
            return TextEncode(id, TEXT_PARAM_CODED_FIRST, TextFromId(TEXT_NOTICE_70_PARAM), 0);
        default:
            return TextFromId(id);
    }
}

const wchar_t * PartyCliBattleText (uint32_t index) {
    if (index >= PARTY_BATTLE_NOTICES)
        return nullptr;
    return TextFromId(s_partyBattleNoticeText[index]);
}

void PartyCliNotice (uint32_t msg, uint32_t code) {
    const wchar_t * text = PartyCliText(code);
    if (text)
        CommCliPostText(PARTY_CHAT_CHANNEL, text);
    PartyUiNotice payload = { code, text };
    PartyCliPost(msg, &payload);
}

void PartyCliEnterNotice (uint32_t code, uint32_t second, const wchar_t text[]) {
    PartyUiEnterNotice payload = { code, second, text };
    PartyCliPost(PARTY_UI_MSG_ENTER_ANSWER, &payload);
}
