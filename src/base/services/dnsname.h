// Host names of the game's servers: a base word, a number, an optional index and one
// of two server domains ("Auth1.example.net", "File3.2.example.net").
#pragma once

enum EDnsBase {
    DNS_BASE_MAKER,           // the maker's server domain
    DNS_BASE_PLATFORM,        // the publisher platform's domain
    DNS_BASES
};

const unsigned DNS_NAME_FLAG_FQDN  = 1;   // end with a dot: a fully qualified name
const unsigned DNS_NAME_FLAG_INDEX = 2;   // write the index even when it is 1

// Writes baseName, number, "." index (when index != 1 or DNS_NAME_FLAG_INDEX), "." and
// the domain of dnsBase into buffer (chars characters, cut to fit).
void DnsNameBuild (unsigned dnsBase, const wchar_t baseName[], unsigned number, unsigned index,
                   unsigned chars, wchar_t buffer[], unsigned flags);
