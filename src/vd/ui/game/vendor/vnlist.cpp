// The merchant lists' shared helpers (see vnlist.h).
#include "vd/ui/game/vendor/vnlist.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/str.h"

namespace {

void ItemText (FrameId item, TArray<wchar_t> * text) {
    text->Clear();
    FrameSendMsg(item, VN_ITEM_MSG_GET_TEXT, text, nullptr);
    if (!text->Count() || (*text)[text->Count() - 1])
        text->Add(0);
}

} // namespace

bool VnCompareItemText (FrameId a, FrameId b) {
    TArray<wchar_t> textA, textB;
    ItemText(a, &textA);
    ItemText(b, &textB);
    // Case counts, and only the shorter text's length is compared: a name that begins
    // another sorts with it in the order the list holds them.
    const unsigned shorter = std::min(StrLen(textA.Ptr()), StrLen(textB.Ptr()));
    return StrCmp(textA.Ptr(), textB.Ptr(), shorter) > 0;
}

uint32_t VnBagGetSelectPref (uint32_t bag) {
    static const uint32_t s_prefs[] = { 61, 62, 63, 64, 79 };
    return bag < sizeof(s_prefs) / sizeof(s_prefs[0]) ? s_prefs[bag] : VN_BAG_PREF_NONE;
}
