// The character creation context (see charcreatectx.h).
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "base/rtl/err.h"
#include "vd/ui/game/charcreate/charcreate.h"

CharCreateContext::CharCreateContext (FrameId sceneFrame)
    : m_sceneFrame(sceneFrame), m_state(CREATE_STATES) {
    for (auto & chapter : m_appearance)
        for (auto & sex : chapter)
            for (uint32_t & word : sex)
                word = 0;
}

CharCreateContext::~CharCreateContext () {
}

uint32_t CharCreateContext::GetAppearance () const { return m_appearance[m_chapterIndex][m_sex][m_profession]; }
uint32_t CharCreateContext::GetAppearanceForSex (uint32_t sex) const { return m_appearance[m_chapterIndex][sex & 1][m_profession]; }
uint32_t CharCreateContext::GetStoredAppearance (uint32_t c, uint32_t s, uint32_t p) const { return m_appearance[c][s][p]; }
uint32_t CharCreateContext::GetAppearanceValue (unsigned property) const { return CharCliAppearanceDecode(property, GetAppearance()); }
bool CharCreateContext::CanCreate () const { return false; }
bool CharCreateContext::IsProfessionAvailable (uint32_t) const { return true; }
bool CharCreateContext::IsSexAvailable (uint32_t) const { return true; }
const CharCreateSlotColor & CharCreateContext::GetSlotColor (unsigned slot) const { return m_slotColors[slot]; }
uint32_t CharCreateContext::GetSlotItem (unsigned slot) const { return m_slotItems[slot]; }
bool CharCreateContext::IsSlotColorBusy (unsigned) const { return false; }
void CharCreateContext::SetState (uint32_t state) { m_state = state; }
void CharCreateContext::SetPvpMode () {}
void CharCreateContext::SetRolePlayMode () {}
void CharCreateContext::SetSex (uint32_t sex) { m_sex = sex; }
void CharCreateContext::SetChapter (uint32_t chapter) { m_chapter = chapter; }
void CharCreateContext::SetAppearance (unsigned, uint32_t) {}
void CharCreateContext::SetNameValid (bool valid) { m_nameValid = valid; }
void CharCreateContext::MarkCreated () { m_created = true; }
void CharCreateContext::RequestProfession (uint32_t) {}
void CharCreateContext::SetSlotColor (unsigned, uint32_t) {}
void CharCreateContext::SetFlags (uint32_t mask) { m_flags |= mask; }
void CharCreateContext::ClearFlags (uint32_t mask) { m_flags &= ~mask; }
void CharCreateContext::OnProfessionChanged (uint32_t) {}
void CharCreateContext::OnItemAdded (uint32_t) {}
void CharCreateContext::OnItemRemoved (uint32_t) {}
void CharCreateContext::Tick () {}
void CharCreateContext::SendProfession (uint32_t) {}
void CharCreateContext::ApplySlotDye (unsigned) {}
void CharCreateContext::BeginNetRequest () {}
void CharCreateContext::EndNetRequest () {}
void CharCreateContext::BroadcastCanCreateIf (bool) const {}
void CharCreateContext::SetMusic () const {}

uint32_t CharCreateSlotGetEquipSlot (unsigned) { return CHAR_CREATE_EQUIP_NONE; }
uint32_t CharCreateSlotGetItem (unsigned) { return 0; }
unsigned CharCreateGetDyes (uint32_t[CHAR_CREATE_DYES_MAX]) { return 0; }
uint32_t CharCreateAppearanceValueOf (unsigned, uint32_t choice, uint32_t, uint32_t, uint32_t) { return choice; }
uint32_t CharCreateAppearanceChoiceOf (unsigned, uint32_t value, uint32_t, uint32_t, uint32_t) { return value; }
uint32_t CharCreateRandomAppearance (uint32_t, uint32_t, uint32_t) { return 0; }
