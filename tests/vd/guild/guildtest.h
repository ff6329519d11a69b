// The guild tests' helpers: server message records built field by field as the message
// layer lays them out (u32 id, then one 4-byte slot per field; a string its count of
// UTF-16 units; an identifier 16 bytes), and the client's posts and sends as text.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "vd/guild/guildcli.h"
#include "vd/guild/guildfeed.h"

namespace guildtest {

class CRecord {
public:
    explicit CRecord (uint32_t id) { W(id); }
    CRecord & W (uint32_t word) {
        Put(&word, sizeof(word));
        return *this;
    }
    CRecord & Id (uint8_t fill) {
        uint8_t bytes[GUILD_ID_BYTES];
        memset(bytes, fill, sizeof(bytes));
        Put(bytes, sizeof(bytes));
        return *this;
    }
    // count slots of UTF-16 units, the text cut to count - 1 as the layer's limit keeps it.
    CRecord & S (const std::wstring & text, unsigned count) {
        std::vector<uint16_t> units(count, 0);
        for (unsigned i = 0; i < text.size() && i + 1 < count; ++i)
            units[i] = (uint16_t)text[i];
        Put(units.data(), count * 2);
        return *this;
    }
    CRecord & Cape (uint32_t first = 1) {
        for (uint32_t i = 0; i < GUILD_CAPE_WORDS; ++i)
            W(first + i);
        return *this;
    }
    void Feed () const {
        std::vector<uint32_t> aligned((m_bytes.size() + 3) / 4);
        memcpy(aligned.data(), m_bytes.data(), m_bytes.size());
        guildfeed::Feed(aligned.data());
    }

private:
    void Put (const void * data, size_t bytes) {
        m_bytes.insert(m_bytes.end(), (const uint8_t *)data, (const uint8_t *)data + bytes);
    }
    std::vector<uint8_t> m_bytes;
};

// 291 or 292 for guild id with identifier bytes all `fill`.
void Guild (uint32_t guildId, uint8_t fill, uint32_t status = 40, const std::wstring & tag = L"TAG",
    uint32_t faction = 1, uint32_t points = 100, uint32_t flags = 0);
void GuildFull (uint32_t guildId, uint8_t fill, uint32_t value172, uint32_t value124, uint32_t value112,
    uint32_t value40, uint32_t flags = 0);
void Join (uint32_t guildId, uint8_t fill, uint32_t rank);
void Alliance (uint32_t guildId, uint8_t fill, uint32_t role, uint32_t value = 0);
void Member (const std::wstring & name, uint32_t rank, const std::wstring & display = L"");
void Invite (uint8_t fill, uint32_t kind, uint32_t valueA = 0);
void Words (std::vector<uint32_t> words);

// Traces: posts as "0xd6 w1 w2" (payload words, pointers left out), sends as
// "186 7 Name" (the record's words, strings as text, identifiers as their first byte).
std::vector<std::string> & Posts ();
std::vector<std::string> & Sends ();
std::vector<std::string> Take (std::vector<std::string> * lines);
void Trace (bool on);

} // namespace guildtest
