// Item names and descriptions. Least form: the name and the unit name are the server's
// name data as it came, and there is no description; quantities, modifiers, prices and
// colours come with the name builder.
#include "base/rtl/str.h"
#include "vd/item/itemlocal.h"

namespace {

void Copy (const wchar_t text[], TArray<wchar_t> * out) {
    out->Clear();
    if (!text)
        return;
    out->AddRange(text, StrLen(text) + 1);
}

} // namespace

void ItemNameBuild (const ItemClient::CItem * item, ItemNameTexts * texts) {
    Copy(item->m_nameData, &texts->name);
    Copy(item->m_nameData, &texts->unitName);
    texts->description.Clear();
}
