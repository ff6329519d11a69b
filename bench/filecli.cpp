// Loopback download throughput: the file client fetching the realm's 64 content files
// into a fresh archive (requests, packets, acknowledgements, decompression, storing),
// against a plain socket receiving the same packets in the realm's raw mode in the
// same run. Run under the realm:
//   python3 tests/realm/launch.py -- tools/winerun build/win64/bench/bench_filecli.exe
#include <winsock2.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "net/filecli/filecli.h"
#include "benchtime.h"
#include "../tests/support/realm.h"

namespace {

const uint32_t FIRST_BASE = 0x3001;
const unsigned BASES      = 64;
const unsigned ROUNDS     = 5;      // the first also has the realm compress the files

// Seconds for the file client to fetch and store every base into a fresh archive;
// *bytes gets the data bytes received, *receivedSeconds the time until the last arrived.
double ClientRound (unsigned round, uint32_t * bytes, double * receivedSeconds) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"bench-filecli-" + std::to_wstring(GetCurrentProcessId()) + L"-"
        + std::to_wstring(round) + L".dat";
    DeleteFileW(path.c_str());
    unsigned error;
    HArchive archive = FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        printf("archive not opened (%u)\n", error);
        exit(1);
    }
    FileCliStart(FileGetExeObject(archive), false);
    FileCliSetMode(1);
    // The server and the dependency list first, so that only the transfer is timed.
    const uint32_t warm = FIRST_BASE;
    for (unsigned task = FileCliRequestFiles(&warm, 1, 1 | FILECLI_FLAG_NO_DEPS);
         FileCliGetTaskState(task) != FILECLI_STATE_FINISHED; Sleep(1))
        FileCliUpdate();
    FileCliProgress before;
    FileCliGetProgress(&before);
    uint32_t bases[BASES - 1];
    for (unsigned i = 0; i < BASES - 1; ++i)
        bases[i] = FIRST_BASE + 1 + i;
    double start = BenchSeconds();
    double received = 0;
    for (unsigned task = FileCliRequestFiles(bases, BASES - 1, 1 | FILECLI_FLAG_NO_DEPS);
         FileCliGetTaskState(task) != FILECLI_STATE_FINISHED;) {
        if (!FileCliUpdate())
            Sleep(0);
        FileCliProgress p;
        FileCliGetProgress(&p);
        if (!received && p.downloadIndex == p.totalFileCount)
            received = BenchSeconds() - start;
    }
    *receivedSeconds = received;
    double seconds = BenchSeconds() - start;
    FileCliProgress after;
    FileCliGetProgress(&after);
    *bytes = after.totalBytesReceived - before.totalBytesReceived;
    FileCliShutdown();
    FileCloseArchive(archive);
    DeleteFileW(path.c_str());
    return seconds;
}

// Seconds for a socket to receive the same files' packets from the raw mode.
double RawRound (uint32_t * bytes) {
    std::string address = realm::Address("files1");
    size_t colon = address.rfind(':');
    sockaddr_in addr = {};
    addr.sin_family      = AF_INET;
    addr.sin_addr.s_addr = inet_addr(address.substr(0, colon).c_str());
    addr.sin_port        = htons((u_short)atoi(address.c_str() + colon + 1));
    SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(sock, (sockaddr *)&addr, sizeof(addr))) {
        printf("raw connect to %s failed\n", address.c_str());
        exit(1);
    }
    std::vector<uint8_t> request(5 + 4 * (BASES - 1));
    request[0] = 0xFF;
    uint32_t count = BASES - 1;
    memcpy(&request[1], &count, 4);
    for (unsigned i = 0; i < BASES - 1; ++i) {
        uint32_t fileId = ((FIRST_BASE + 1 + i) << 8) | 1;
        memcpy(&request[5 + 4 * i], &fileId, 4);
    }
    double start = BenchSeconds();
    send(sock, (const char *)request.data(), (int)request.size(), 0);
    static char buffer[65536];
    uint32_t total = 0;
    for (int got; (got = recv(sock, buffer, sizeof(buffer), 0)) > 0;)
        total += (uint32_t)got;
    double seconds = BenchSeconds() - start;
    closesocket(sock);
    *bytes = total;
    return seconds;
}

} // namespace

int main () {
    if (realm::Control("files reset") != "ok") {
        printf("run under tests/realm/launch.py\n");
        return 1;
    }
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    double client = 1e9, received = 1e9, raw = 1e9;
    uint32_t clientBytes = 0, rawBytes = 0;
    for (unsigned round = 0; round < ROUNDS; ++round) {
        double r;
        double s = ClientRound(round, &clientBytes, &r);
        client   = s < client ? s : client;
        received = r < received ? r : received;
        s = RawRound(&rawBytes);
        raw = s < raw ? s : raw;
    }
    printf("file client: %u data bytes in %.1f ms, %.1f MB/s (all received after %.1f ms)\n", clientBytes,
           client * 1e3, clientBytes / client / 1e6, received * 1e3);
    printf("raw socket:  %u packet bytes in %.1f ms, %.1f MB/s\n", rawBytes, raw * 1e3, rawBytes / raw / 1e6);
    printf("file client at %.0f%% of the raw receive\n", 100.0 * (clientBytes / client) / (rawBytes / raw));
    WSACleanup();
    return 0;
}
