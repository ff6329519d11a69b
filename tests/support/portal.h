// The stand-in login library's files (tests/support/portal/portal.cmake): a test program
// whose tests.cmake adds vd_portal_files to its dependencies and calls
// vd_portal_environment finds them in the folder VD_PORTAL_DIR names.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace portal {

// The signed stand-in, as a test stores it in the archive as file 376457.
const char SIGNED[]   = "VdLoginClient.dll";
const char OTHER[]    = "VdLoginClient-other.dll";      // signed by another signer
const char UNSIGNED[] = "VdLoginClient-unsigned.dll";
const char NO_LIST[]  = "VdLoginClient-nolist.dll";     // lacks PortalGetGameAccountList

// The file's path; empty when VD_PORTAL_DIR is not set.
inline std::string Path (const char name[]) {
    const char * dir = getenv("VD_PORTAL_DIR");
    return dir ? std::string(dir) + "\\" + name : std::string();
}

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> Read (const char name[]) {
    std::vector<uint8_t> bytes;
    FILE * file = fopen(Path(name).c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    return bytes;
}

} // namespace portal
