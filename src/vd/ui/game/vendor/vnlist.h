// Helpers of the merchant lists that other screens share.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Item message that copies an item's text into the caller's array (data: TArray<wchar_t> *).
const uint32_t VN_ITEM_MSG_GET_TEXT = 72;

// A frame list's sort order by item text (CtlFrameListSortFunc): true when item a sorts
// after item b, compared case-sensitively code unit by code unit over the length of the
// shorter text; texts equal that far keep their order.
bool VnCompareItemText (FrameId a, FrameId b);

// The flag preference that marks a carried bag (0..4) as chosen in the vendor pages'
// bag selection; VN_BAG_PREF_NONE (93) for any other slot.
const uint32_t VN_BAG_PREF_NONE = 93;
uint32_t VnBagGetSelectPref (uint32_t bag);
