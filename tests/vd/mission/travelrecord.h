// The reconnect record (archive file 11) as tests write it: the bytes, wrapped by the
// user's data protection as the client keeps them. Header only, for test programs.
#pragma once
#include <windows.h>
#include <wincrypt.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "vd/mission/missiontravel.h"

namespace travelrecord {

typedef std::vector<uint8_t> Bytes;
const uint32_t RECORD_FILE = 11;

inline Bytes Wrap (const Bytes & plain) {
    DATA_BLOB in = { (DWORD)plain.size(), const_cast<BYTE *>(plain.data()) }, out = {};
    EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    Bytes wrapped(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return wrapped;
}

// Replaces archive file 11 of the default archive.
inline void WriteFile11 (const Bytes & bytes) {
    HFile file = FileOpenById(RECORD_FILE, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    FileWaitWrites(file);
    FileClose(file);
}

// A valid record of the character, written now, for a connection to 127.0.0.1.
inline void WriteValid (const uint8_t characterId[16]) {
    MissionCliConnectRequest request = {};
    request.connValue   = 1001;
    request.mapId       = 148;
    request.mapTypeFlag = 1;
    request.serverBlock.family = 2;
    request.serverBlock.addr   = 0x0100007F;
    request.key         = 77;
    Bytes bytes(MISSION_RECORD_BYTES);
    MissionCliRecordPack(request, characterId, TimeGetMinutes(), bytes.data());
    WriteFile11(Wrap(bytes));
}

} // namespace travelrecord
