// Server host names from a base word, a number and a domain.
#include "base/services/dnsname.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

// Server domains: configuration of this build.
static const char * const s_dnsBaseNames[] = {
    "game.vd-online.example",     // DNS_BASE_MAKER
    "platform.publisher.example", // DNS_BASE_PLATFORM
};
static_assert(ARRSIZE(s_dnsBaseNames) == DNS_BASES, "s_dnsBaseNames out of step with EDnsBase");

void DnsNameBuild (unsigned dnsBase, const wchar_t baseName[], unsigned number, unsigned index,
                   unsigned chars, wchar_t buffer[], unsigned flags) {
    ASSERT((unsigned)dnsBase < ARRSIZE(s_dnsBaseNames));
    ASSERT(baseName);
    ASSERT(chars > 0);
    ASSERT(buffer);
    wchar_t indexPart[16] = L"";
    if (index != 1 || (flags & DNS_NAME_FLAG_INDEX))
        StrPrintf(indexPart, ARRSIZE(indexPart), L".%d", (int)index);
    StrPrintf(buffer, chars, L"%s%u%s.%S%s", baseName, number, indexPart, s_dnsBaseNames[dnsBase],
              (flags & DNS_NAME_FLAG_FQDN) ? L"." : L"");
}
