// The mission client's queries (see missioncli.h): the account's address and the
// character played next, and game types of maps.
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "vd/const/constmission.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/netcli.h"

namespace {

// Static, so the text is empty until the first set and one copy serves the whole process.
wchar_t s_address[MISSION_CLI_ADDRESS_CHARS];

} // namespace

// Null is stored as an empty text. The error reporter is given the static copy, so the caller's
// buffer need not outlive the call.
void MissionCliSetAccountAddress (const wchar_t address[]) {
    StrCopy(s_address, address ? address : L"", ARRSIZE(s_address));
    ErrSetReplyAddress(s_address);
}

// Never null; the pointer is to the shared buffer, so a later set changes the text under a caller
// that kept it.
const wchar_t * MissionCliGetAccountAddress () {
    return s_address;
}

void MissionCliSetCharacter (const NetCliCharacterInfo & character) {
    MissionCliSetCharacterName(character.name);
    MissionCliSetCharacterId(character.characterId);
}

// The array sizes in the signature are not enforced by the compiler: both pointers must be
// non-null, with room for MISSION_NAME_CHARS characters and 16 bytes.
void MissionCliGetCharacter (wchar_t name[20], uint8_t characterId[16]) {
    ASSERT(name && characterId);
    StrCopy(name, MissionCliGetCharacterName(), MISSION_NAME_CHARS);
    MissionCliGetCharacterId(characterId);
}

uint32_t MissionCliGetGameTypeForMap (uint32_t map, bool flag) {
    return MissionCliGameTypeFromMapType(flag, ConstMissionGetClientData(map).mapType);
}

// Derives the column from the map's own type: type 14 passes true, type 4 false.
uint32_t MissionCliGetGameTypeForMap (uint32_t map) {
    const uint32_t type = ConstMissionGetClientData(map).mapType;
    return MissionCliGetGameTypeForMap(map, type == 2 || type == 14 || type == 18);
}
