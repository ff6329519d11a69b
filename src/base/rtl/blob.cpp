#include "base/rtl/blob.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"

unsigned BlobUpgrade (unsigned bytes, const void * data, unsigned fromVersion, unsigned toVersion,
    const BlobUpgradeProc procedures[], void * user, TArray<uint8_t> * out)
{
    ASSERT(out);
    ASSERT(data || !bytes);
    // The first step clears out before it reads the blob.
    const uint8_t * source = (const uint8_t *)data;
    ASSERT(!out->Ptr() || source + bytes <= out->Ptr() || source >= out->Ptr() + out->Alloc());

    // Steps alternate between out and a scratch array, so a step never writes over the
    // blob it reads.
    TArray<uint8_t> scratch(256);
    TArray<uint8_t> * current = nullptr;       // null: still the caller's blob
    unsigned version = fromVersion;
    while (version < toVersion) {
        BlobUpgradeProc proc = procedures[version];
        if (!proc)
            break;
        TArray<uint8_t> * dest = current == out ? &scratch : out;
        dest->SetCount(0);
        if (!proc(bytes, data, user, dest))
            break;
        current = dest;
        data = dest->Ptr();
        bytes = dest->Count();
        ++version;
    }

    if (current != out) {
        if (current == &scratch) {
            out->Assign(scratch.Ptr(), scratch.Count());
        }
        else {
            out->SetCount(0);
            out->AddRange((const uint8_t *)data, bytes);
        }
    }
    return version;
}
