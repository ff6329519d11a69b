// Test programs' side of the test realm (tests/realm): the address file named by
// VD_REALM and the realm's control connection. Header only, for test programs; every
// wait is bounded so a missing realm fails a test instead of hanging it.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "waitscale.h"

namespace realm {

// Longer than the realm's longest bounded wait (a minute, scaled as this is).
const DWORD REALM_CONTROL_TIMEOUT_MS = waitscale::Ms(90000);

// "host:port" of an endpoint ("control", "smtp", ...), or "" when the realm has none.
inline std::string Address (const char key[]) {
    const char * path = getenv("VD_REALM");
    if (!path)
        return std::string();
    FILE * file = fopen(path, "r");
    if (!file)
        return std::string();
    char line[256];
    std::string found;
    size_t keyLen = strlen(key);
    while (fgets(line, sizeof(line), file)) {
        if (!strncmp(line, key, keyLen) && line[keyLen] == ' ') {
            found = line + keyLen + 1;
            while (!found.empty() && (found.back() == '\n' || found.back() == '\r'))
                found.pop_back();
            break;
        }
    }
    fclose(file);
    return found;
}

// The realm's folder (where its servers write what they received), ending with '\\';
// "" without a realm.
inline std::string Folder () {
    const char * path = getenv("VD_REALM");
    if (!path)
        return std::string();
    std::string folder = path;
    size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

inline bool SplitAddress (const std::string & text, sockaddr_in * out) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    memset(out, 0, sizeof(*out));
    out->sin_family      = AF_INET;
    out->sin_addr.s_addr = inet_addr(text.substr(0, colon).c_str());
    out->sin_port        = htons((u_short)atoi(text.c_str() + colon + 1));
    return out->sin_addr.s_addr != INADDR_NONE;
}

// Sends one control line ("smtp refuse", "realm ping") and returns the reply line
// without its end ("ok ...", "err ..."); "" when the realm cannot be reached.
inline std::string Control (const std::string & command) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);          // counted: balanced by WSACleanup below
    std::string reply;
    sockaddr_in addr;
    SOCKET s = INVALID_SOCKET;
    if (SplitAddress(Address("control"), &addr))
        s = socket(AF_INET, SOCK_STREAM, 0);
    if (s != INVALID_SOCKET) {
        DWORD timeout = REALM_CONTROL_TIMEOUT_MS;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char *)&timeout, sizeof(timeout));
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char *)&timeout, sizeof(timeout));
        std::string line = command + "\n";
        if (!connect(s, (sockaddr *)&addr, sizeof(addr)) && send(s, line.data(), (int)line.size(), 0) == (int)line.size()) {
            char c;
            while (recv(s, &c, 1, 0) == 1 && c != '\n')
                reply += c;
        }
        closesocket(s);
    }
    WSACleanup();
    return reply;
}

// The file servers back to their defaults ("files reset") once every connection a client
// made to them is over ("files quiet"): a connection that the test before dropped may
// still be read long after on a loaded machine, and its requests recorded as this test's.
// "ok" when done.
inline std::string FilesReset () {
    const std::string quiet = Control("files quiet");
    return quiet == "ok 0" ? Control("files reset") : "files not quiet: " + quiet;
}

} // namespace realm
