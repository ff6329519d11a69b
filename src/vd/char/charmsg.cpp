// The character messages of game channel 0: the client's 85 and the server's 202 rows,
// the records of both read and written by field, and the receive procedures that hand
// each server message to its topic's handler (reshaping a few on the way).
//
// Server data is checked by the message layer against these descriptions before any
// procedure runs (a count or length above its limit drops the connection), so the
// procedures trust the counts they read.
#include <cstring>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "net/msg/msg.h"
#include "vd/char/charlocal.h"
#include "vd/net/cli/netcli.h"

namespace {

const unsigned CHAR_CHANNEL   = 0;
// The highest id in s_recvDefs. It sizes s_recvById, so a message with a higher id needs this
// raised first.
const unsigned CHAR_RECV_LAST = 254;

// Description words of the fields.
#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)
const uint32_t WORD = FIELD(DWORD, 0, 0);
const uint32_t F32  = FIELD(DWORD_X1, 0, 0);
const uint32_t VEC2 = FIELD(DWORD_X2, 0, 0);
const uint32_t VEC3 = FIELD(DWORD_X3, 0, 0);
// The last argument tells the three integer widths apart. In a record each of them still takes a
// full four-byte slot, as SlotBytes shows, so CCharMsg::U reads them all alike.
const uint32_t U8   = FIELD(INT, 0, 1);
const uint32_t U16  = FIELD(INT, 0, 2);
const uint32_t U32  = FIELD(INT, 0, 4);
// The count is the slot's room in 16-bit units, terminator included: STR(8) takes 16 bytes and
// leaves 7 units for text when written by CCharMsgWriter::String.
#define STR(n)      FIELD(STRING, 1, n)
// Expands to two fields, the count and then the elements, so each array moves the index of later
// fields by two. The 2 is a shift: elements are 1 << 2 = 4 bytes, and ARR(16) takes 4 + 64 bytes
// of a record.
#define ARR(n)      FIELD(ARRAY_COUNT, 2, n), FIELD(VAR_BLOB, 2, n)
// The same pair of fields with a shift of 0, so the elements are single bytes: BYTES(16) takes 4 +
// 16 bytes.
#define BYTES(n)    FIELD(ARRAY_COUNT, 0, n), FIELD(VAR_BLOB, 0, n)
// One field holding the number of entries. The description words after it describe a single entry,
// which the record repeats; RecvEntryList steps through them by hand.
#define GROUP(n)    FIELD(STRUCT_ARRAY, 0, n)

// Both hooks are optional, and a null one is skipped. They see messages as they are read and as
// they are sent.
CharMsgTraceProc     s_trace;
CharMsgSendTraceProc s_sendTrace;
// Receive descriptions by message id, filled by IndexRecvDefs. Ids with no message stay null,
// which Record asserts against.
const MsgDef *   s_recvById[CHAR_RECV_LAST + 1];

// The argument list is a temporary of the caller's expression, so a trace procedure may use the
// array only during the call.
void Trace (unsigned messageId, std::initializer_list<uintptr_t> args) {
    if (s_trace)
        s_trace(messageId, args.begin(), (unsigned)args.size());
}

// Turns a pointer into a trace argument, since the argument list holds plain uintptr_t values.
template <class T>
uintptr_t Word (const T * pointer) {
    return (uintptr_t)pointer;
}

// Bytes of a field's slot in a record; maxVarBytes carries an array's room from its count
// field to its elements.
unsigned SlotBytes (uint32_t cmd, unsigned * maxVarBytes) {
    // For strings, blobs and arrays this is the room reserved in the record, not the length in
    // use. That is why offsets can be worked out from the description alone.
    const unsigned count = MSG_FIELD_COUNT_GET(cmd);
    switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_X1:
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_B:
            return 4;
        case MSG_FIELD_DWORD_X2:
            return 8;
        case MSG_FIELD_DWORD_X3:
            return 12;
        case MSG_FIELD_BLOB:
        case MSG_FIELD_BLOB_B:
            return count;
        // The element field does not compute its own size but returns what is stored here, so the
        // same maxVarBytes must be passed for every field in order. ARR(8) stores 8 << 2 = 32.
        case MSG_FIELD_ARRAY_COUNT:
            *maxVarBytes = count << MSG_FIELD_INDEX_GET(cmd);
            return 4;
        case MSG_FIELD_VAR_BLOB:
        case MSG_FIELD_VAR_BLOB_B:
            return *maxVarBytes;
        case MSG_FIELD_STRING:
            return count * (unsigned)sizeof(uint16_t);
        // Counts only the number of entries. The words that follow are sized as ordinary fields,
        // which gives right offsets for the first entry but not for anything behind a second one.
        case MSG_FIELD_STRUCT_ARRAY:
            return 4;
        default:
            ErrAssert("No valid case for switch variable 'cmd'", __FILE__, __LINE__);
    }
}

// Offset of a field's slot (field 0 is the id).
unsigned SlotOffset (const uint32_t cmds[], unsigned count, unsigned field) {
    ASSERT(field < count);
    // Starts at 4 to pass the id. In message 219 the first array's count is at 8 and its elements
    // at 12; they take 32 bytes even if fewer are used, so the second count is at 44 and the last
    // field at 80.
    unsigned offset = 4, maxVarBytes = 0;
    for (unsigned i = 1; i < field; ++i)
        offset += SlotBytes(cmds[i], &maxVarBytes);
    // The sum starts behind the id, so field 0 needs its own answer.
    return field ? offset : 0;
}

} // namespace

//============================================================================
// Records
//============================================================================
CCharMsg::CCharMsg (const void * record, const uint32_t cmds[], unsigned count)
    : m_record((const uint8_t *)record), m_cmds(cmds), m_count(count) {
}

// Each access walks the description again from the start. The result points into the record that
// was passed to the constructor, so that record must outlive this object and the pointers taken
// from it.
const uint8_t * CCharMsg::Slot (unsigned field) const {
    return m_record + SlotOffset(m_cmds, m_count, field);
}

// Copied byte by byte, so the slot needs no alignment. Narrow integer fields read through here
// too, as they also fill four bytes.
uint32_t CCharMsg::U (unsigned field) const {
    uint32_t value;
    memcpy(&value, Slot(field), sizeof(value));
    return value;
}

// Takes the raw bits without looking at the field's type, which lets RecvAgentValueFloat read a
// float out of a field described as U32.
float CCharMsg::F (unsigned field) const {
    float value;
    memcpy(&value, Slot(field), sizeof(value));
    return value;
}

// Returns the text in place. The slot holds 16-bit units, so the cast relies on a 16-bit wchar_t,
// as on Windows.
const wchar_t * CCharMsg::Str (unsigned field) const {
    ASSERT(MSG_FIELD_TYPE_GET(m_cmds[field]) == MSG_FIELD_STRING);
    return (const wchar_t *)Slot(field);
}

// Takes the index of the elements, not of the count, which is the field before. The lowest
// possible index is therefore 2: the id is 0 and the count 1.
const void * CCharMsg::Elems (unsigned field, unsigned * count) const {
    ASSERT(field >= 2 && MSG_FIELD_TYPE_GET(m_cmds[field - 1]) == MSG_FIELD_ARRAY_COUNT);
    *count = U(field - 1);
    return Slot(field);
}

// Finds the message's description by id and then fills the record from front to back. m_field is
// the next field to write and m_bytes its offset; both start just behind the id.
CCharMsgWriter::CCharMsgWriter (unsigned messageId) : m_cmds(nullptr), m_count(0), m_field(1), m_bytes(4) {
    unsigned rows;
    // Goes through the accessor because the table itself is defined further down in the file.
    const MsgDef * defs = CharMsgSendDefs(&rows);
    for (unsigned i = 0; i < rows && !m_cmds; ++i) {
        if (defs[i].cmds[0] == messageId) {
            m_cmds = defs[i].cmds;
            m_count = defs[i].count;
        }
    }
    ASSERT(m_cmds);                     // not a character client message
    // The zeroes matter later: String and Array write only the part in use, and the rest of each
    // slot, including the string's terminator, comes from here.
    memset(m_record, 0, sizeof(m_record));
    memcpy(m_record, &messageId, sizeof(messageId));
}

// Only checks that the next field is of this kind. It does not advance; each caller moves m_field
// and m_bytes itself after writing.
void CCharMsgWriter::Next (unsigned kind) {
    ASSERT(m_field < m_count);
    ASSERT(MSG_FIELD_TYPE_GET(m_cmds[m_field]) == kind);
}

// Serves agent words and integers of every width, since each has a four-byte slot, so it compares
// two kinds itself instead of calling Next.
CCharMsgWriter & CCharMsgWriter::Word (uint32_t value) {
    ASSERT(m_field < m_count);
    const unsigned kind = MSG_FIELD_TYPE_GET(m_cmds[m_field]);
    ASSERT(kind == MSG_FIELD_DWORD || kind == MSG_FIELD_INT);
    memcpy(m_record + m_bytes, &value, sizeof(value));
    m_bytes += 4;
    ++m_field;
    return *this;
}

CCharMsgWriter & CCharMsgWriter::Float (float value) {
    Next(MSG_FIELD_DWORD_X1);
    memcpy(m_record + m_bytes, &value, sizeof(value));
    m_bytes += 4;
    ++m_field;
    return *this;
}

// Writes x and then y as one field of eight bytes, the layout that receive handlers copy into a
// float[2].
CCharMsgWriter & CCharMsgWriter::Vec2 (float x, float y) {
    Next(MSG_FIELD_DWORD_X2);
    memcpy(m_record + m_bytes, &x, sizeof(x));
    memcpy(m_record + m_bytes + 4, &y, sizeof(y));
    m_bytes += 8;
    ++m_field;
    return *this;
}

CCharMsgWriter & CCharMsgWriter::String (const wchar_t text[]) {
    Next(MSG_FIELD_STRING);
    // Cut to the limit less one: the wire length must stay below the field's count.
    const unsigned chars = MSG_FIELD_COUNT_GET(m_cmds[m_field]);
    // A null text counts as empty. With STR(6) at most 5 units are taken, so the sixth stays zero.
    unsigned length = 0;
    while (text && length < chars - 1 && text[length])
        ++length;
    // Narrows unit by unit, so the record holds 16-bit text whatever the size of wchar_t.
    for (unsigned i = 0; i < length; ++i) {
        const uint16_t unit = (uint16_t)text[i];
        memcpy(m_record + m_bytes + 2 * i, &unit, sizeof(unit));
    }
    // Moves on by the whole slot, not by the text's length, because readers find the next field
    // from the description.
    m_bytes += chars * 2;
    ++m_field;
    return *this;
}

// Writes both fields of an ARR or BYTES pair in one call, so a caller gives one array where the
// description has two words.
CCharMsgWriter & CCharMsgWriter::Array (unsigned count, const void * elements) {
    Next(MSG_FIELD_ARRAY_COUNT);
    // Kept before m_field moves, as the limit and the element size are taken from the count's
    // word.
    const uint32_t cmd = m_cmds[m_field];
    ASSERT(count <= MSG_FIELD_COUNT_GET(cmd));
    ASSERT(elements || !count);
    memcpy(m_record + m_bytes, &count, sizeof(count));
    m_bytes += 4;
    ++m_field;
    Next(MSG_FIELD_VAR_BLOB);
    // The shift turns elements into bytes: 3 elements of an ARR copy 12 bytes, and 3 of a BYTES
    // copy 3.
    if (count)
        memcpy(m_record + m_bytes, elements, (size_t)count << MSG_FIELD_INDEX_GET(cmd));
    // The next field begins after the full room: behind an ARR(8) that holds 3 elements, m_bytes
    // still grows by 32.
    m_bytes += MSG_FIELD_COUNT_GET(cmd) << MSG_FIELD_INDEX_GET(cmd);
    ++m_field;
    return *this;
}

// The pointer is into the writer itself, so it is good only as long as the writer lives.
const void * CCharMsgWriter::Record (unsigned * bytes) const {
    ASSERT(m_field == m_count);         // every field written
    ASSERT(m_bytes <= RECORD_BYTES);
    *bytes = m_bytes;
    return m_record;
}

// May be called only when every field has been written, since Record asserts it. A message without
// fields can be sent straight after construction.
void CCharMsgWriter::Send () const {
    unsigned bytes;
    const void * record = Record(&bytes);
    // Runs before the connection is looked up, so the trace also gets messages that have nowhere
    // to go.
    if (s_sendTrace)
        s_sendTrace(record, bytes);
    // Without a game connection the message is dropped, and the caller is not told.
    if (MsgConn * conn = NetCliGetGameConn())
        MsgConnSend(conn, bytes, record);
}

void CharMsgSendAttribAll (uint32_t agent, unsigned count, const uint32_t attribs[], const uint32_t ranks[]) {
    // Longer lists are cut, not refused. The cap must stay within the ARR(16) limits of message
    // 16, or Array asserts.
    if (count > CHAR_MSG_ATTRIB_ALL_MAX)
        count = CHAR_MSG_ATTRIB_ALL_MAX;
    // One count serves both arrays, so attribs[i] and ranks[i] belong together. The writer is a
    // temporary that lives until Send returns.
    CCharMsgWriter(16).Word(agent).Array(count, attribs).Array(count, ranks).Send();
}

// Cut in the same way as the attribute list; message 99 has room for 8 skills.
void CharMsgSendSkillBarAll (uint32_t agent, unsigned count, const uint32_t skills[]) {
    if (count > CHAR_MSG_SKILL_BAR_MAX)
        count = CHAR_MSG_SKILL_BAR_MAX;
    CCharMsgWriter(99).Word(agent).Array(count, skills).Send();
}

void CharMsgSetTrace (CharMsgTraceProc proc) {
    s_trace = proc;
}

void CharMsgSetSendTrace (CharMsgSendTraceProc proc) {
    s_sendTrace = proc;
}

//============================================================================
// Receive procedures
//============================================================================
namespace {

// Topics whose handlers take the record as it came.
const struct {
    // A message whose row names RecvRecord needs an entry here too. Without one it is traced and
    // then nothing else happens.
    uint32_t       messageId;
    CharMsgHandler handler;
} s_recordHandlers[] = {
    { 93, CharCliTextAppend },
    { 94, CharCliTextPlayer },
    { 109, CharCliAgentSetEquipment2 },
    { 110, CharCliAgentSetEquipment9 },
    { 111, CharCliAgentSetEquipmentSlot },
    { 115, CharCliHeroDataAdd },
    { 116, CharCliHeroDataAdd },
    { 172, CharCliMapReset },
    { 241, CharCliAgentSetStatus },
    { 242, CharCliAgentSetStatus },
    { 249, CharCliOnAgentRemove },
    // Players and character agents.
    { 49, CharCliPlayerMsg }, { 50, CharCliPlayerMsg }, { 51, CharCliPlayerMsg }, { 62, CharCliPlayerMsg },
    { 86, CharCliPlayerMsg }, { 88, CharCliPlayerMsg }, { 90, CharCliPlayerMsg }, { 92, CharCliPlayerMsg },
    { 113, CharCliPlayerMsg }, { 155, CharCliPlayerMsg }, { 156, CharCliPlayerMsg }, { 171, CharCliPlayerMsg },
    { 175, CharCliPlayerMsg }, { 176, CharCliPlayerMsg }, { 243, CharCliPlayerMsg }, { 245, CharCliPlayerMsg },
    // Skill bars and the skill inventory.
    { 100, CharCliSkillBarMsg }, { 101, CharCliSkillBarMsg }, { 104, CharCliSkillBarMsg },
    { 105, CharCliSkillBarMsg }, { 208, CharCliSkillBarMsg }, { 209, CharCliSkillBarMsg },
    { 210, CharCliSkillBarMsg }, { 211, CharCliSkillBarMsg }, { 218, CharCliSkillBarMsg },
    { 219, CharCliSkillBarMsg }, { 229, CharCliSkillBarMsg }, { 230, CharCliSkillBarMsg },
    { 231, CharCliSkillBarMsg }, { 232, CharCliSkillBarMsg }, { 233, CharCliSkillBarMsg },
    { 212, CharCliSkillInventoryMsg }, { 215, CharCliSkillInventoryMsg }, { 220, CharCliSkillInventoryMsg },
    { 221, CharCliSkillInventoryMsg }, { 222, CharCliSkillInventoryMsg }, { 223, CharCliSkillInventoryMsg },
    // Attributes, heroes and pets, morale and professions, observer, score and links.
    { 55, CharCliAttribMsg }, { 56, CharCliAttribMsg }, { 57, CharCliAttribMsg }, { 58, CharCliAttribMsg },
    { 60, CharCliAttribMsg },
    { 98, CharCliHeroMsg }, { 99, CharCliHeroMsg }, { 102, CharCliHeroMsg }, { 114, CharCliHeroMsg },
    { 117, CharCliHeroMsg }, { 118, CharCliHeroMsg }, { 119, CharCliHeroMsg }, { 121, CharCliHeroMsg },
    { 179, CharCliHeroMsg }, { 180, CharCliHeroMsg }, { 181, CharCliHeroMsg },
    { 157, CharCliProfMsg }, { 183, CharCliProfMsg },
    { 173, CharCliScoreMsg }, { 174, CharCliScoreMsg }, { 177, CharCliScoreMsg }, { 178, CharCliScoreMsg },
    { 192, CharCliScoreMsg }, { 194, CharCliScoreMsg }, { 195, CharCliScoreMsg },
    // Quest log and map knowledge.
    { 73, CharCliQuestMsg }, { 74, CharCliQuestMsg }, { 76, CharCliQuestMsg }, { 77, CharCliQuestMsg },
    { 78, CharCliQuestMsg }, { 80, CharCliQuestMsg }, { 81, CharCliQuestMsg }, { 82, CharCliQuestMsg },
    { 83, CharCliQuestMsg }, { 84, CharCliQuestMsg }, { 108, CharCliQuestMsg }, { 188, CharCliQuestMsg },
    { 189, CharCliQuestMsg }, { 190, CharCliQuestMsg },
    { 103, CharCliMapMsg }, { 106, CharCliMapMsg }, { 139, CharCliMapMsg }, { 140, CharCliMapMsg },
    { 141, CharCliMapMsg }, { 143, CharCliMapMsg }, { 144, CharCliMapMsg }, { 145, CharCliMapMsg },
    { 150, CharCliMapMsg }, { 154, CharCliMapMsg }, { 169, CharCliMapMsg }, { 170, CharCliMapMsg },
    // Statistics, standing and titles; buffs.
    { 112, CharCliStatsMsg }, { 124, CharCliStatsMsg }, { 125, CharCliStatsMsg }, { 234, CharCliStatsMsg },
    { 235, CharCliStatsMsg }, { 236, CharCliStatsMsg }, { 237, CharCliStatsMsg }, { 238, CharCliStatsMsg },
    { 239, CharCliStatsMsg }, { 240, CharCliStatsMsg }, { 244, CharCliStatsMsg }, { 246, CharCliStatsMsg },
    { 247, CharCliStatsMsg }, { 252, CharCliStatsMsg }, { 253, CharCliStatsMsg }, { 254, CharCliStatsMsg },
    { 63, CharCliBuffMsg }, { 64, CharCliBuffMsg }, { 65, CharCliBuffMsg }, { 66, CharCliBuffMsg },
    { 67, CharCliBuffMsg }, { 68, CharCliBuffMsg },
    // Server texts, hints, dialogs and notes.
    { 52, CharCliTextMsg }, { 61, CharCliTextMsg }, { 95, CharCliTextMsg }, { 96, CharCliTextMsg },
    { 97, CharCliTextMsg }, { 122, CharCliTextMsg }, { 123, CharCliTextMsg }, { 126, CharCliTextMsg },
    { 128, CharCliTextMsg }, { 129, CharCliTextMsg }, { 133, CharCliTextMsg }, { 134, CharCliTextMsg },
    { 152, CharCliTextMsg }, { 153, CharCliTextMsg }, { 159, CharCliTextMsg }, { 166, CharCliTextMsg },
    { 185, CharCliTextMsg }, { 186, CharCliTextMsg }, { 187, CharCliTextMsg }, { 193, CharCliTextMsg },
    { 196, CharCliTextMsg }, { 197, CharCliTextMsg }, { 198, CharCliTextMsg }, { 199, CharCliTextMsg },
    { 200, CharCliTextMsg }, { 201, CharCliTextMsg }, { 202, CharCliTextMsg }, { 203, CharCliTextMsg },
    { 204, CharCliTextMsg }, { 206, CharCliTextMsg }, { 207, CharCliTextMsg }, { 213, CharCliTextMsg },
    { 226, CharCliTextMsg },
    // Agent signals.
    { 53, CharCliSignalMsg }, { 54, CharCliSignalMsg }, { 69, CharCliSignalMsg }, { 70, CharCliSignalMsg },
    { 71, CharCliSignalMsg }, { 72, CharCliSignalMsg }, { 91, CharCliSignalMsg }, { 107, CharCliSignalMsg },
    { 130, CharCliSignalMsg }, { 131, CharCliSignalMsg }, { 135, CharCliSignalMsg }, { 136, CharCliSignalMsg },
    { 137, CharCliSignalMsg }, { 148, CharCliSignalMsg }, { 151, CharCliSignalMsg }, { 158, CharCliSignalMsg },
    { 162, CharCliSignalMsg }, { 165, CharCliSignalMsg }, { 167, CharCliSignalMsg }, { 168, CharCliSignalMsg },
    { 182, CharCliSignalMsg }, { 205, CharCliSignalMsg }, { 214, CharCliSignalMsg }, { 224, CharCliSignalMsg },
    { 248, CharCliSignalMsg },
};

// Pairs a raw message with its description. Every receive procedure starts with this, so
// s_recvById has to be filled before the first message arrives.
CCharMsg Record (const void * msg) {
    uint32_t id;
    memcpy(&id, msg, sizeof(id));
    ASSERT(id <= CHAR_RECV_LAST && s_recvById[id]);
    return CCharMsg(msg, s_recvById[id]->cmds, s_recvById[id]->count);
}

// An array field's elements with its count in bytes, for the bit-set and buffer handlers.
const void * ElemBytes (const CCharMsg & r, unsigned field, unsigned * bytes) {
    unsigned count;
    // Fits only arrays of 32-bit elements. For a BYTES field the count is already in bytes and the
    // multiplication below would be wrong.
    const void * elems = r.Elems(field, &count);
    *bytes = count * 4;
    return elems;
}

// The common receive procedure: it finds the topic handler by id and leaves the reading of fields
// to it.
int RecvRecord (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    Trace(r.Id(), { Word(msg) });
    // The search does not stop at a match, so an id entered twice would be handled twice, in table
    // order.
    for (const auto & row : s_recordHandlers) {
        if (row.messageId == r.Id())
            row.handler(r);
    }
    return 1;
}

// The value array holds every attribute's id, then every base, then every value.
int RecvAttribAll (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    unsigned count;
    // Field 1 is the agent and field 2 the count, so the elements are field 3.
    const uint32_t * v = (const uint32_t *)r.Elems(3, &count);
    // With 6 values n is 2: ids are v[0] and v[1], bases v[2] and v[3], values v[4] and v[5]. A
    // remainder after the division is ignored.
    const unsigned n = count / 3;
    Trace(59, { r.U(1), n, Word(v), Word(v + n), Word(v + 2 * n) });
    CharCliAttribSetAll(r.U(1), n, v, v + n, v + 2 * n);
    return 1;
}

// One u32 array handed on as its bytes.
int RecvWordsAsBytes (const void * msg, void (* handler) (unsigned bytes, const void * data)) {
    const CCharMsg r = Record(msg);
    unsigned bytes;
    // Field 2 is right only for messages whose sole content is one ARR, such as 75, 138 and 251.
    const void * data = ElemBytes(r, 2, &bytes);
    Trace(r.Id(), { bytes, Word(data) });
    // The data is still inside the message record, and its size is a multiple of 4.
    handler(bytes, data);
    return 1;
}

int RecvCompletedQuests (const void * msg, void *) {
    return RecvWordsAsBytes(msg, CharCliQuestSetCompletedBits);
}

int RecvMonsterComposite (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    unsigned count;
    const uint32_t * dwords = (const uint32_t *)r.Elems(3, &count);
    // The message layer has already enforced the array limit of message 87, so this fires only if
    // that description and the constant no longer agree.
    if (count > MONSTER_COMPOSITE_MAX_DWORDS)           // the description's limit
        ASSERTMSG("message.compositeCount <= MONSTER_COMPOSITE_MAX_DWORDS");
    Trace(87, { r.U(1), count, Word(dwords) });
    CharCliMonsterClassSetComposite(r.U(1), count, dwords);
    return 1;
}

int RecvPlayerData (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    const uint32_t appearance = r.U(3);
    // The profession is not a field of its own; it is taken out of the packed appearance word and
    // handed on beside it.
    const uint32_t slot3 = CharCliAppearanceDecode(CHAR_APPEARANCE_PROFESSION, appearance);
    Trace(89, { r.U(1), r.U(2), appearance, slot3, r.U(4), r.U(5), Word(r.Str(7)) });
    // Field 6 is not passed on, so the name is field 7 and not the one right after U(5).
    CharCliPlayerSetData(r.U(1), r.U(2), appearance, slot3, r.U(4), r.U(5), r.Str(7));
    return 1;
}

// Each entry {u16 a, u8 b, u32 c, u32 d, u8 e} becomes a 30-word notice record.
int RecvEntryList (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    const unsigned count = r.U(2);
    // Slot 3 is the first member of the first entry, just behind the entry count in field 2. For
    // later entries the field accessors are of no use.
    const uint8_t * group = r.Slot(3);
    // Must equal the number of description words after GROUP in message 120; each of them fills
    // one 32-bit slot, narrow ones included.
    const unsigned GROUP_WORDS = 5;
    // At least one record is allocated, so the handler gets a real block even for an empty list.
    // Zeroing covers the words that the loop does not set.
    uint32_t * records = (uint32_t *)MEMALLOC((size_t)(count ? count : 1) * CHAR_NOTICE_RECORD_WORDS * 4, MEM_ZERO);
    for (unsigned i = 0; i < count; ++i) {
        uint32_t e[GROUP_WORDS];
        // Entries are 5 * 4 = 20 bytes apart, so entry 2 starts 40 bytes into the group.
        memcpy(e, group + i * GROUP_WORDS * 4, sizeof(e));
        uint32_t * rec = records + i * CHAR_NOTICE_RECORD_WORDS;
        rec[0] = e[0];
        rec[2] = 20;
        rec[3] = e[1];
        rec[5] = e[2];
        rec[6] = e[3];
        // Any nonzero value in the entry's last member becomes 2.
        rec[8] = e[4] ? 2 : 0;
    }
    Trace(120, { r.U(1), count, Word(records) });
    // The records are freed right after this call, so the handler must copy what it keeps.
    CharCliNoticeEntryList(r.U(1), count, records);
    MemFree(records);
    return 1;
}

// Shared by the messages that consist of one array and differ only in the list they fill, which
// the caller passes as a constant.
int RecvIntList (const void * msg, unsigned list) {
    const CCharMsg r = Record(msg);
    unsigned count;
    const uint32_t * values = (const uint32_t *)r.Elems(2, &count);
    Trace(r.Id(), { list, count, Word(values) });
    CharCliDialogIntList(list, count, values);
    return 1;
}

// Used for messages 132 and 216.
int RecvIntList0 (const void * msg, void *) {
    return RecvIntList(msg, 0);
}

// Used for messages 217 and 250.
int RecvIntList1 (const void * msg, void *) {
    return RecvIntList(msg, 1);
}

// Kind 2 goes to the second list, every other kind to the first.
int RecvIntListByKind (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    unsigned count;
    const uint32_t * values = (const uint32_t *)r.Elems(3, &count);
    // The comparison gives the list index directly: true is 1, the second list, and false is 0.
    const unsigned list = r.U(1) == 2;
    Trace(225, { list, count, Word(values) });
    CharCliDialogIntList(list, count, values);
    return 1;
}

int RecvExploredData (const void * msg, void *) {
    return RecvWordsAsBytes(msg, CharCliMapSetExploredData);
}

// A knot is (y << 16) | x, both signed 16-bit.
int RecvMinimapDraw (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    // Fields 1 and 2 are plain values and field 3 is the count.
    unsigned count;
    const uint32_t * knots = (const uint32_t *)r.Elems(4, &count);
    if (count > CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT)       // the description's limit
        ASSERTMSG("message.knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT");
    int16_t xs[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT], ys[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    for (unsigned i = 0; i < count; ++i) {
        // The casts to 16 bits bring the sign back: the knot 0xFFFE0005 is x = 5 and y = -2.
        xs[i] = (int16_t)(knots[i] & 0xFFFF);
        ys[i] = (int16_t)(knots[i] >> 16);
    }
    Trace(146, { r.U(1), r.U(2), count, Word(xs), Word(ys) });
    // The two coordinate arrays are on this stack frame, and CharCliMinimapDraw joins them into
    // knots again before it posts.
    CharCliMinimapDraw(r.U(1), r.U(2), count, xs, ys);
    return 1;
}

int RecvMinimapPing (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    // The point is packed like a knot of message 146, with x in the low half and y in the high
    // half.
    const int16_t x = (int16_t)(r.U(1) & 0xFFFF);
    const int16_t y = (int16_t)(r.U(1) >> 16);
    // Going through intptr_t extends the sign, so x = -3 still reads as -3 when the trace argument
    // is taken as signed.
    Trace(147, { (uintptr_t)(intptr_t)x, (uintptr_t)(intptr_t)y, r.U(2) });
    CharCliMinimapPing(x, y, r.U(2));
    return 1;
}

int RecvMissionBits (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    unsigned bytes[CHAR_MISSION_SETS];
    const void * bits[CHAR_MISSION_SETS];
    // Each set takes two fields, so the elements are at fields 2, 4, 6, 8 and 10. All five are
    // collected before the trace, which reports them in one line.
    for (unsigned set = 0; set < CHAR_MISSION_SETS; ++set)
        bits[set] = ElemBytes(r, 2 + 2 * set, &bytes[set]);
    Trace(149, { bytes[0], Word(bits[0]), bytes[1], Word(bits[1]), bytes[2], Word(bits[2]), bytes[3], Word(bits[3]),
        bytes[4], Word(bits[4]) });
    // The ascending order matters: CharCliMissionSetBits tells the interface when the last set
    // arrives, and by then the others must be in place.
    for (unsigned set = 0; set < CHAR_MISSION_SETS; ++set)
        CharCliMissionSetBits(set, bytes[set], bits[set]);
    return 1;
}

// 160 {kind, agent, value} and 161 {kind, agent, source, value}: one handler.
int RecvAgentValue (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    // Message 160 has no source field, so its value is field 3 and the handler gets source 0. In
    // 161 the source is field 3 and the value moves to 4.
    const bool withSource = r.Id() == 161;
    const uint32_t source = withSource ? r.U(3) : 0;
    const uint32_t value = r.U(withSource ? 4 : 3);
    Trace(r.Id(), { r.U(1), r.U(2), source, value });
    CharCliAgentValue(r.U(1), r.U(2), source, value);
    return 1;
}

// 163 and 164: the same with the value an f32 carried in a u32 field.
int RecvAgentValueFloat (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    const bool withSource = r.Id() == 164;
    const uint32_t source = withSource ? r.U(3) : 0;
    const float value = r.F(withSource ? 4 : 3);
    uint32_t bits;
    // The trace takes integers, so it gets the float's bit pattern, for instance 0x3F800000 for
    // 1.0, and not a rounded number.
    memcpy(&bits, &value, sizeof(bits));
    Trace(r.Id(), { r.U(1), r.U(2), source, bits });
    CharCliAgentValueFloat(r.U(1), r.U(2), source, value);
    return 1;
}

int RecvAgentReintroduce (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    Trace(191, { r.U(1) });
    CharCliAgentReintroduce(r.U(1));
    return 1;
}

// The agent comes first and then three narrow values, each read from its own four-byte slot.
int RecvProfessions (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    Trace(184, { r.U(1), r.U(2), r.U(3), r.U(4) });
    CharCliAgentSetProfessions(r.U(1), r.U(2), r.U(3), r.U(4));
    return 1;
}

// Serves messages 227 and 228, which have the same fields. Only the trace shows which one came;
// the handler is not told.
int RecvSkillPendingDone (const void * msg, void *) {
    const CCharMsg r = Record(msg);
    Trace(r.Id(), { r.U(1), r.U(2), r.U(3) });
    CharCliSkillPendingDone(r.U(1), r.U(2), r.U(3));
    return 1;
}

// The array's words go to the handler as one run of bytes, at most 32 * 4 = 128 of them.
int RecvLocationBits (const void * msg, void *) {
    return RecvWordsAsBytes(msg, CharCliLocationSetBits);
}

//============================================================================
// Tables, as the protocol lists them
//============================================================================
const uint32_t s_send14[] = { 14, WORD, U32, U32 };
const uint32_t s_send15[] = { 15, WORD, U32, U32 };
// Six words after expansion: id, agent, count, elements, count, elements. The record has 4 + 4 +
// 68 + 68 = 144 bytes.
const uint32_t s_send16[] = { 16, WORD, ARR(16), ARR(16) };
const uint32_t s_send18[] = { 18, U32 };
const uint32_t s_send19[] = { 19, U32 };
// Only an id: the writer is complete as soon as it is constructed, and the record is 4 bytes long.
const uint32_t s_send20[] = { 20 };
const uint32_t s_send22[] = { 22, U32, U8 };
const uint32_t s_send23[] = { 23, WORD, U32 };
const uint32_t s_send24[] = { 24, WORD, WORD };
const uint32_t s_send25[] = { 25, WORD };
const uint32_t s_send27[] = { 27, U32 };
const uint32_t s_send28[] = { 28, WORD, U32 };
const uint32_t s_send30[] = { 30, WORD, VEC2, U32 };
const uint32_t s_send31[] = { 31, VEC2, U32 };
const uint32_t s_send32[] = { 32, WORD, U32, U32, WORD };
const uint32_t s_send33[] = { 33, WORD, U32, U32 };
const uint32_t s_send35[] = { 35, U16 };
const uint32_t s_send36[] = { 36, U16 };
const uint32_t s_send37[] = { 37, U8 };
const uint32_t s_send38[] = { 38, WORD, U32 };
const uint32_t s_send39[] = { 39, WORD, U32 };
const uint32_t s_send40[] = { 40, U8, WORD };
const uint32_t s_send42[] = { 42, WORD, U32 };
const uint32_t s_send43[] = { 43, WORD, U32, U32 };
const uint32_t s_send44[] = { 44, WORD, U8 };
const uint32_t s_send45[] = { 45, WORD, U32, U32, U8 };
const uint32_t s_send46[] = { 46 };
const uint32_t s_send47[] = { 47, U32 };
const uint32_t s_send48[] = { 48, U32 };
const uint32_t s_send49[] = { 49, U32, ARR(16) };
const uint32_t s_send50[] = { 50, U32, U8 };
const uint32_t s_send52[] = { 52 };
const uint32_t s_send53[] = { 53, U32 };
const uint32_t s_send54[] = { 54, U32 };
const uint32_t s_send55[] = { 55, WORD, U32 };
const uint32_t s_send56[] = { 56, U8 };
const uint32_t s_send57[] = { 57, WORD };
const uint32_t s_send58[] = { 58, U32, U8, ARR(4) };
const uint32_t s_send59[] = { 59, U32, U8, U32 };
// Offsets are 4 for the number, 8 for the first text and 8 + 64 = 72 for the second, which gives
// 84 bytes in all.
const uint32_t s_send60[] = { 60, U32, STR(32), STR(6) };
const uint32_t s_send61[] = { 61, U32, ARR(4) };
// Eight integers of mixed width still take eight equal slots, so the record is 4 + 8 * 4 = 36
// bytes.
const uint32_t s_send62[] = { 62, U32, U8, U8, U8, U8, U8, U16, U8 };
const uint32_t s_send63[] = { 63, WORD, U8 };
const uint32_t s_send64[] = { 64, U32, ARR(4) };
const uint32_t s_send65[] = { 65, U32 };
const uint32_t s_send66[] = { 66, U32 };
// Each VEC2 is one field of 8 bytes, so this is four calls on the writer and 28 bytes.
const uint32_t s_send67[] = { 67, VEC2, U32, VEC2, U32 };
const uint32_t s_send68[] = { 68, VEC2, U32 };
const uint32_t s_send69[] = { 69, WORD, U8 };
const uint32_t s_send70[] = { 70, U32, U32 };
const uint32_t s_send71[] = { 71, WORD, U8 };
const uint32_t s_send72[] = { 72, WORD };
const uint32_t s_send73[] = { 73, U8 };
const uint32_t s_send74[] = { 74, U32 };
// Byte elements: the record is 4 + 4 + 256 bytes, and the count is the number of bytes itself.
const uint32_t s_send75[] = { 75, BYTES(256) };
const uint32_t s_send76[] = { 76, U32, U32, WORD, U8 };
const uint32_t s_send77[] = { 77, VEC2, U32 };
const uint32_t s_send78[] = { 78, VEC2, U32 };
const uint32_t s_send79[] = { 79, WORD };
const uint32_t s_send80[] = { 80, U8, U32, ARR(16), U32, ARR(16) };
const uint32_t s_send81[] = { 81, U8 };
const uint32_t s_send82[] = { 82, U8, U8, U32, ARR(16), U32, ARR(16) };
// Each of the four arrays has its own count, and nothing in the description ties the byte array to
// the word array before it. A caller that means them as pairs must pass equal counts. The record
// has 192 bytes.
const uint32_t s_send83[] = { 83, U8, U32, ARR(16), BYTES(16), U32, ARR(16), BYTES(16) };
const uint32_t s_send84[] = { 84, U8, STR(122) };
const uint32_t s_send85[] = { 85, U8, U16, U8 };
const uint32_t s_send86[] = { 86, WORD, U8, U16, U8 };
const uint32_t s_send87[] = { 87, WORD, U8 };
const uint32_t s_send88[] = { 88, WORD, U32 };
const uint32_t s_send89[] = { 89, U32 };
const uint32_t s_send90[] = { 90, U32, U32, U8, U8, U8, U8, U8 };
const uint32_t s_send91[] = { 91, U32 };
const uint32_t s_send92[] = { 92, U16, U32 };
const uint32_t s_send93[] = { 93, U32, U32 };
const uint32_t s_send94[] = { 94, U32 };
const uint32_t s_send95[] = { 95 };
const uint32_t s_send96[] = { 96 };
const uint32_t s_send97[] = { 97, U32 };
const uint32_t s_send98[] = { 98, WORD, U32, U32, U32 };
// The 8 here is the upper bound for CHAR_MSG_SKILL_BAR_MAX.
const uint32_t s_send99[] = { 99, WORD, ARR(8) };
const uint32_t s_send100[] = { 100, WORD, U32, U32, U32, U32 };
const uint32_t s_send101[] = { 101, WORD, U32, U32, U32 };
const uint32_t s_send102[] = { 102, U8, U8 };
const uint32_t s_send103[] = { 103, STR(32) };
// Its place among lower ids does no harm, because the writer searches the table by id and does not
// rely on order.
const uint32_t s_send199[] = { 199, STR(32), U8 };
const uint32_t s_send104[] = { 104, STR(32), U8 };

// The text comes first and takes 64 bytes, so field 2 is at offset 68 however short the text is.
const uint32_t s_recv49[] = { 49, STR(32), U32, U32, U32, U32, U32, U32 };
const uint32_t s_recv50[] = { 50, STR(32) };
const uint32_t s_recv51[] = { 51, U32, U32, U32, U32, U32, U32 };
const uint32_t s_recv52[] = { 52, STR(64) };
const uint32_t s_recv53[] = { 53, U16, WORD };
const uint32_t s_recv54[] = { 54, WORD, U32, U32 };
const uint32_t s_recv55[] = { 55, WORD, U32 };
const uint32_t s_recv56[] = { 56, WORD, U8, U8 };
const uint32_t s_recv57[] = { 57, WORD, U8 };
const uint32_t s_recv58[] = { 58, WORD, U8 };
// Three groups of up to 16 share the one array, hence 48; RecvAttribAll splits it.
const uint32_t s_recv59[] = { 59, WORD, ARR(48) };
const uint32_t s_recv60[] = { 60, WORD, U8, U8, U8 };
const uint32_t s_recv61[] = { 61, STR(8), STR(128), U8, U32 };
const uint32_t s_recv62[] = { 62, WORD };
const uint32_t s_recv63[] = { 63, WORD, WORD, U16, U32, U32 };
const uint32_t s_recv64[] = { 64, WORD, U32 };
const uint32_t s_recv65[] = { 65, WORD, WORD, U16, U32, U32 };
const uint32_t s_recv66[] = { 66, WORD, U16, U32, U32, U32 };
const uint32_t s_recv67[] = { 67, WORD, U32, U32, U32 };
const uint32_t s_recv68[] = { 68, WORD, U32 };
const uint32_t s_recv69[] = { 69, U32, U32 };
const uint32_t s_recv70[] = { 70, U32, U32, WORD };
const uint32_t s_recv71[] = { 71, U32, U32, VEC2, U16 };
const uint32_t s_recv72[] = { 72, WORD, U8 };
// The three texts take 16 bytes each and start at offsets 28, 44 and 60, which puts the last
// number at 76.
const uint32_t s_recv73[] = { 73, U32, VEC2, U16, U16, U32, STR(8), STR(8), STR(8), U16 };
const uint32_t s_recv74[] = { 74, U32 };
// Up to 64 words, which is 256 bytes or 2048 bits per message.
const uint32_t s_recv75[] = { 75, ARR(64) };
const uint32_t s_recv76[] = { 76, U32, STR(128), STR(128) };
const uint32_t s_recv77[] = { 77, U32, VEC2, U16, U16 };
// Stands before 78 without effect on the lookup, as s_recvById is filled by id.
const uint32_t s_recv80[] = { 80, U32, U32, STR(8), STR(8), STR(8), U16 };
const uint32_t s_recv78[] = { 78, U32, U32, U32 };
const uint32_t s_recv81[] = { 81, U32, VEC2, U16, U16 };
const uint32_t s_recv82[] = { 82, U32 };
const uint32_t s_recv83[] = { 83, U32, VEC2, U16, U16 };
const uint32_t s_recv84[] = { 84, U32, STR(128) };
const uint32_t s_recv86[] = { 86, U32, U32, U32, U32, U32, U32, U8, U8, STR(8) };
const uint32_t s_recv87[] = { 87, U32, ARR(8) };
const uint32_t s_recv88[] = { 88, U32, STR(32) };
// RecvPlayerData reads these by number: 3 is the appearance and 7 the name. Adding a field in
// between means renumbering there.
const uint32_t s_recv89[] = { 89, U32, WORD, U32, U8, U32, U32, STR(32) };
const uint32_t s_recv90[] = { 90, U32 };
const uint32_t s_recv91[] = { 91, U32 };
const uint32_t s_recv92[] = { 92, WORD, WORD, U32 };
const uint32_t s_recv93[] = { 93, STR(122) };
const uint32_t s_recv94[] = { 94, U16, U8 };
const uint32_t s_recv95[] = { 95, WORD, U8, STR(8) };
const uint32_t s_recv96[] = { 96, U8, STR(32), STR(6) };
const uint32_t s_recv97[] = { 97, U16, U8 };
const uint32_t s_recv98[] = { 98, WORD, U32 };
const uint32_t s_recv99[] = { 99, WORD, WORD };
const uint32_t s_recv100[] = { 100, WORD, U8, U8 };
const uint32_t s_recv101[] = { 101, WORD, U8 };
const uint32_t s_recv102[] = { 102, WORD, VEC2, U16 };
const uint32_t s_recv103[] = { 103, VEC2, U16 };
const uint32_t s_recv104[] = { 104, WORD, U16, U32 };
const uint32_t s_recv105[] = { 105, WORD };
const uint32_t s_recv106[] = { 106, U32 };
const uint32_t s_recv107[] = { 107, U8, U32 };
const uint32_t s_recv108[] = { 108, U32, U32, U32 };
const uint32_t s_recv109[] = { 109, WORD, U32, U32 };
const uint32_t s_recv110[] = { 110, WORD, U32, U32, U32, U32, U32, U32, U32, U32, U32 };
const uint32_t s_recv111[] = { 111, WORD, U32, U32 };
const uint32_t s_recv205[] = { 205, U8 };
const uint32_t s_recv112[] = { 112, U8 };
const uint32_t s_recv113[] = { 113, WORD };
const uint32_t s_recv114[] = { 114, U16, WORD, U32, U32 };
const uint32_t s_recv115[] = { 115, U16, U8, U8, U8, U32, U32, U8, U8 };
// The first eight fields are those of message 115 in the same order, so the handler that both
// share can read them by the same numbers.
const uint32_t s_recv116[] = { 116, U16, U8, U8, U8, U32, U32, U8, U8, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, STR(32) };
const uint32_t s_recv117[] = { 117, WORD };
const uint32_t s_recv118[] = { 118, U16 };
const uint32_t s_recv119[] = { 119, U16 };
// The five words after GROUP(32) describe one entry of at most 32. Changing them means changing
// GROUP_WORDS and the copying in RecvEntryList.
const uint32_t s_recv120[] = { 120, U8, GROUP(32), U16, U8, U32, U32, U8 };
const uint32_t s_recv121[] = { 121, U16, U32 };
const uint32_t s_recv122[] = { 122, U32, STR(8), U32, U32, U32 };
const uint32_t s_recv123[] = { 123, U32 };
const uint32_t s_recv124[] = { 124, U32 };
const uint32_t s_recv126[] = { 126, U8, STR(128), U32, U32 };
const uint32_t s_recv128[] = { 128, STR(122) };
const uint32_t s_recv129[] = { 129, WORD };
const uint32_t s_recv130[] = { 130, WORD, U16 };
const uint32_t s_recv131[] = { 131, WORD, U8, U32 };
const uint32_t s_recv125[] = { 125, U32 };
const uint32_t s_recv132[] = { 132, ARR(16) };
const uint32_t s_recv133[] = { 133, U8 };
const uint32_t s_recv134[] = { 134, U8 };
const uint32_t s_recv135[] = { 135, U8, U32, U32, U32, U32, U32, U32, U32, U16, U16, U16, U16, U16, U8, U8, U8, U8, U8 };
const uint32_t s_recv136[] = { 136, U8 };
// The VEC3 takes 12 bytes, so the VEC2 behind it starts at offset 20.
const uint32_t s_recv137[] = { 137, U8, VEC3, VEC2 };
// One chunk carries at most 64 * 4 = 256 bytes, so a compressed area of 1000 bytes needs four
// messages or more.
const uint32_t s_recv138[] = { 138, ARR(64) };
// Width, height and the compressed size in bytes, in that order. It has to come before the chunks
// of 138, which are dropped otherwise.
const uint32_t s_recv139[] = { 139, U32, U32, U32 };
const uint32_t s_recv140[] = { 140, U32, U32 };
// The VEC2 counts as one field, so the numbers MarkerAdd uses are 1 for the id, 2 for the
// position, 3 to 6 for the integers and 7 for the name.
const uint32_t s_recv141[] = { 141, U32, VEC2, U16, U8, U32, U32, STR(8) };
const uint32_t s_recv143[] = { 143, U32 };
const uint32_t s_recv144[] = { 144, U32, U8 };
const uint32_t s_recv145[] = { 145, U32, U32 };
const uint32_t s_recv146[] = { 146, U16, U32, ARR(16) };
const uint32_t s_recv147[] = { 147, U32, U32 };
const uint32_t s_recv148[] = { 148, WORD, U32 };
// Each set has room for 32 words, so this message can name maps 0 to 1023. The whole record is 4 +
// 5 * 132 = 664 bytes.
const uint32_t s_recv149[] = { 149, ARR(32), ARR(32), ARR(32), ARR(32), ARR(32) };
const uint32_t s_recv150[] = { 150, U16, U32 };
const uint32_t s_recv151[] = { 151, U32, U32, U32, U32, U32 };
const uint32_t s_recv152[] = { 152, U8, STR(128) };
const uint32_t s_recv153[] = { 153, U8, U32, U32, U32 };
const uint32_t s_recv154[] = { 154, U16, U8 };
const uint32_t s_recv155[] = { 155, WORD, U32 };
const uint32_t s_recv156[] = { 156, WORD, STR(32) };
const uint32_t s_recv157[] = { 157, WORD, U32 };
const uint32_t s_recv158[] = { 158, WORD, U32, U32 };
const uint32_t s_recv159[] = { 159, WORD, STR(32), U8, STR(122) };
const uint32_t s_recv160[] = { 160, U32, WORD, U32 };
const uint32_t s_recv161[] = { 161, U32, WORD, WORD, U32 };
const uint32_t s_recv162[] = { 162, VEC2, U16, WORD, U16, U8, U8 };
const uint32_t s_recv163[] = { 163, U32, WORD, U32 };
const uint32_t s_recv164[] = { 164, U32, WORD, WORD, U32 };
const uint32_t s_recv165[] = { 165, WORD, VEC2, U16, U32, U32, U32, U8 };
const uint32_t s_recv166[] = { 166, WORD, STR(122) };
const uint32_t s_recv167[] = { 167, WORD, U8, U8 };
const uint32_t s_recv168[] = { 168, WORD, U32, U32 };
const uint32_t s_recv169[] = { 169, VEC2, U16, U32 };
const uint32_t s_recv170[] = { 170, WORD, U32 };
const uint32_t s_recv171[] = { 171, WORD, U32, U32 };
const uint32_t s_recv172[] = { 172 };
const uint32_t s_recv173[] = { 173, WORD, U8 };
const uint32_t s_recv174[] = { 174, U32, U8 };
const uint32_t s_recv175[] = { 175, WORD, U32 };
const uint32_t s_recv176[] = { 176, STR(32) };
const uint32_t s_recv177[] = { 177, U16, U8 };
const uint32_t s_recv179[] = { 179, WORD, WORD, STR(32), U32, U32, U32 };
const uint32_t s_recv180[] = { 180, WORD };
const uint32_t s_recv181[] = { 181, WORD, STR(32) };
const uint32_t s_recv178[] = { 178, U16, U16 };
// The one received array with byte elements. ElemBytes would give four times its real size, so it
// must be read with Elems.
const uint32_t s_recv182[] = { 182, BYTES(256) };
const uint32_t s_recv183[] = { 183, WORD, U32 };
const uint32_t s_recv184[] = { 184, WORD, U8, U8, U8 };
const uint32_t s_recv185[] = { 185 };
const uint32_t s_recv186[] = { 186, STR(128), U32 };
const uint32_t s_recv187[] = { 187 };
const uint32_t s_recv188[] = { 188, U32, U32, STR(128) };
const uint32_t s_recv189[] = { 189, U32 };
const uint32_t s_recv190[] = { 190, U32, STR(128) };
const uint32_t s_recv191[] = { 191, WORD };
const uint32_t s_recv192[] = { 192, ARR(64) };
const uint32_t s_recv193[] = { 193, U32, U32, U32, STR(128), STR(128) };
const uint32_t s_recv194[] = { 194, U32, U32 };
const uint32_t s_recv195[] = { 195, U32, U32 };
const uint32_t s_recv196[] = { 196, U8, U32 };
const uint32_t s_recv197[] = { 197, WORD };
const uint32_t s_recv198[] = { 198, U8, STR(122) };
const uint32_t s_recv199[] = { 199, U8, U32 };
const uint32_t s_recv201[] = { 201, U8, U32, U32 };
const uint32_t s_recv202[] = { 202, U8, U8 };
const uint32_t s_recv200[] = { 200, U8, U32, ARR(16) };
const uint32_t s_recv203[] = { 203, U8, U32 };
const uint32_t s_recv204[] = { 204, U8 };
const uint32_t s_recv206[] = { 206, U8, U32, U8, U8 };
const uint32_t s_recv207[] = { 207, U32, U32 };
const uint32_t s_recv208[] = { 208, WORD, U32 };
const uint32_t s_recv209[] = { 209, WORD };
const uint32_t s_recv210[] = { 210, WORD, U16, U32, U32 };
const uint32_t s_recv211[] = { 211, WORD, U16, U32 };
const uint32_t s_recv212[] = { 212, ARR(128) };
const uint32_t s_recv213[] = { 213 };
const uint32_t s_recv217[] = { 217, ARR(4) };
const uint32_t s_recv214[] = { 214 };
const uint32_t s_recv215[] = { 215, U16, U16, U32 };
const uint32_t s_recv216[] = { 216, ARR(8) };
const uint32_t s_recv218[] = { 218, WORD, U8, U16, U32 };
// Two arrays in a row give fields 2 and 3 for the first count and elements, 4 and 5 for the
// second, and 6 for the last number.
const uint32_t s_recv219[] = { 219, WORD, ARR(8), ARR(8), U8 };
const uint32_t s_recv220[] = { 220, ARR(128) };
const uint32_t s_recv221[] = { 221, U16, U32 };
const uint32_t s_recv222[] = { 222, U16, U32 };
const uint32_t s_recv223[] = { 223, U16 };
const uint32_t s_recv224[] = { 224, WORD, U32 };
// Field 1 chooses the list, which moves the elements to field 3; in the other list messages they
// are field 2.
const uint32_t s_recv225[] = { 225, U8, ARR(16) };
const uint32_t s_recv226[] = { 226, U8 };
const uint32_t s_recv227[] = { 227, WORD, U16, U32 };
const uint32_t s_recv228[] = { 228, WORD, U16, U32 };
const uint32_t s_recv229[] = { 229, WORD, U16, U32 };
const uint32_t s_recv230[] = { 230, WORD, U16, U32, U32 };
const uint32_t s_recv231[] = { 231, WORD, U16, U32 };
const uint32_t s_recv232[] = { 232, WORD, U16, U32 };
const uint32_t s_recv233[] = { 233, WORD, U16, U32, U32, U32 };
const uint32_t s_recv234[] = { 234, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32 };
const uint32_t s_recv235[] = { 235, U32 };
const uint32_t s_recv236[] = { 236, U32 };
const uint32_t s_recv237[] = { 237, U32 };
const uint32_t s_recv238[] = { 238, U32 };
const uint32_t s_recv239[] = { 239, U32, U32 };
const uint32_t s_recv240[] = { 240, U32, U32 };
const uint32_t s_recv241[] = { 241, WORD, U32 };
const uint32_t s_recv242[] = { 242, WORD, U32 };
const uint32_t s_recv243[] = { 243, U32 };
const uint32_t s_recv244[] = { 244, U32, U32, U32, STR(8) };
const uint32_t s_recv245[] = { 245, U16, U32 };
const uint32_t s_recv246[] = { 246, U32, U32 };
const uint32_t s_recv247[] = { 247, U32, U32, U32, U32, U32, U32, U32, U32, U32, STR(8), STR(8) };
const uint32_t s_recv248[] = { 248, U32, U32 };
const uint32_t s_recv249[] = { 249, WORD };
const uint32_t s_recv250[] = { 250, ARR(16) };
const uint32_t s_recv251[] = { 251, ARR(32) };
const uint32_t s_recv252[] = { 252, U16, U32, U32 };
const uint32_t s_recv253[] = { 253, U32, U32 };
// This id equals CHAR_RECV_LAST, the last index of s_recvById.
const uint32_t s_recv254[] = { 254, STR(32), U8 };

// ARRSIZE must see the array itself, so the macro takes its name. It counts expanded words with
// the id, which for message 16 is 6; the readers and the writer compare their field numbers with
// this count.
#define CHAR_ROW(cmds, proc) { cmds, ARRSIZE(cmds), proc }
// The last column is null because these rows are only written, by CCharMsgWriter, and have no
// receive procedure here.
const MsgDef s_sendDefs[] = {
    CHAR_ROW(s_send14, nullptr),
    CHAR_ROW(s_send15, nullptr),
    CHAR_ROW(s_send16, nullptr),
    CHAR_ROW(s_send18, nullptr),
    CHAR_ROW(s_send19, nullptr),
    CHAR_ROW(s_send20, nullptr),
    CHAR_ROW(s_send22, nullptr),
    CHAR_ROW(s_send23, nullptr),
    CHAR_ROW(s_send24, nullptr),
    CHAR_ROW(s_send25, nullptr),
    CHAR_ROW(s_send27, nullptr),
    CHAR_ROW(s_send28, nullptr),
    CHAR_ROW(s_send30, nullptr),
    CHAR_ROW(s_send31, nullptr),
    CHAR_ROW(s_send32, nullptr),
    CHAR_ROW(s_send33, nullptr),
    CHAR_ROW(s_send35, nullptr),
    CHAR_ROW(s_send36, nullptr),
    CHAR_ROW(s_send37, nullptr),
    CHAR_ROW(s_send38, nullptr),
    CHAR_ROW(s_send39, nullptr),
    CHAR_ROW(s_send40, nullptr),
    CHAR_ROW(s_send42, nullptr),
    CHAR_ROW(s_send43, nullptr),
    CHAR_ROW(s_send44, nullptr),
    CHAR_ROW(s_send45, nullptr),
    CHAR_ROW(s_send46, nullptr),
    CHAR_ROW(s_send47, nullptr),
    CHAR_ROW(s_send48, nullptr),
    CHAR_ROW(s_send49, nullptr),
    CHAR_ROW(s_send50, nullptr),
    CHAR_ROW(s_send52, nullptr),
    CHAR_ROW(s_send53, nullptr),
    CHAR_ROW(s_send54, nullptr),
    CHAR_ROW(s_send55, nullptr),
    CHAR_ROW(s_send56, nullptr),
    CHAR_ROW(s_send57, nullptr),
    CHAR_ROW(s_send58, nullptr),
    CHAR_ROW(s_send59, nullptr),
    CHAR_ROW(s_send60, nullptr),
    CHAR_ROW(s_send61, nullptr),
    CHAR_ROW(s_send62, nullptr),
    CHAR_ROW(s_send63, nullptr),
    CHAR_ROW(s_send64, nullptr),
    CHAR_ROW(s_send65, nullptr),
    CHAR_ROW(s_send66, nullptr),
    CHAR_ROW(s_send67, nullptr),
    CHAR_ROW(s_send68, nullptr),
    CHAR_ROW(s_send69, nullptr),
    CHAR_ROW(s_send70, nullptr),
    CHAR_ROW(s_send71, nullptr),
    CHAR_ROW(s_send72, nullptr),
    CHAR_ROW(s_send73, nullptr),
    CHAR_ROW(s_send74, nullptr),
    CHAR_ROW(s_send75, nullptr),
    CHAR_ROW(s_send76, nullptr),
    CHAR_ROW(s_send77, nullptr),
    CHAR_ROW(s_send78, nullptr),
    CHAR_ROW(s_send79, nullptr),
    CHAR_ROW(s_send80, nullptr),
    CHAR_ROW(s_send81, nullptr),
    CHAR_ROW(s_send82, nullptr),
    CHAR_ROW(s_send83, nullptr),
    CHAR_ROW(s_send84, nullptr),
    CHAR_ROW(s_send85, nullptr),
    CHAR_ROW(s_send86, nullptr),
    CHAR_ROW(s_send87, nullptr),
    CHAR_ROW(s_send88, nullptr),
    CHAR_ROW(s_send89, nullptr),
    CHAR_ROW(s_send90, nullptr),
    CHAR_ROW(s_send91, nullptr),
    CHAR_ROW(s_send92, nullptr),
    CHAR_ROW(s_send93, nullptr),
    CHAR_ROW(s_send94, nullptr),
    CHAR_ROW(s_send95, nullptr),
    CHAR_ROW(s_send96, nullptr),
    CHAR_ROW(s_send97, nullptr),
    CHAR_ROW(s_send98, nullptr),
    CHAR_ROW(s_send99, nullptr),
    CHAR_ROW(s_send100, nullptr),
    CHAR_ROW(s_send101, nullptr),
    CHAR_ROW(s_send102, nullptr),
    CHAR_ROW(s_send103, nullptr),
    CHAR_ROW(s_send199, nullptr),
    CHAR_ROW(s_send104, nullptr),
};
// Rows that need their data reshaped or split name a procedure of their own. The others go through
// RecvRecord and depend on an entry in s_recordHandlers.
const MsgDef s_recvDefs[] = {
    CHAR_ROW(s_recv49, RecvRecord),
    CHAR_ROW(s_recv50, RecvRecord),
    CHAR_ROW(s_recv51, RecvRecord),
    CHAR_ROW(s_recv52, RecvRecord),
    CHAR_ROW(s_recv53, RecvRecord),
    CHAR_ROW(s_recv54, RecvRecord),
    CHAR_ROW(s_recv55, RecvRecord),
    CHAR_ROW(s_recv56, RecvRecord),
    CHAR_ROW(s_recv57, RecvRecord),
    CHAR_ROW(s_recv58, RecvRecord),
    CHAR_ROW(s_recv59, RecvAttribAll),
    CHAR_ROW(s_recv60, RecvRecord),
    CHAR_ROW(s_recv61, RecvRecord),
    CHAR_ROW(s_recv62, RecvRecord),
    CHAR_ROW(s_recv63, RecvRecord),
    CHAR_ROW(s_recv64, RecvRecord),
    CHAR_ROW(s_recv65, RecvRecord),
    CHAR_ROW(s_recv66, RecvRecord),
    CHAR_ROW(s_recv67, RecvRecord),
    CHAR_ROW(s_recv68, RecvRecord),
    CHAR_ROW(s_recv69, RecvRecord),
    CHAR_ROW(s_recv70, RecvRecord),
    CHAR_ROW(s_recv71, RecvRecord),
    CHAR_ROW(s_recv72, RecvRecord),
    CHAR_ROW(s_recv73, RecvRecord),
    CHAR_ROW(s_recv74, RecvRecord),
    CHAR_ROW(s_recv75, RecvCompletedQuests),
    CHAR_ROW(s_recv76, RecvRecord),
    CHAR_ROW(s_recv77, RecvRecord),
    CHAR_ROW(s_recv80, RecvRecord),
    CHAR_ROW(s_recv78, RecvRecord),
    CHAR_ROW(s_recv81, RecvRecord),
    CHAR_ROW(s_recv82, RecvRecord),
    CHAR_ROW(s_recv83, RecvRecord),
    CHAR_ROW(s_recv84, RecvRecord),
    CHAR_ROW(s_recv86, RecvRecord),
    CHAR_ROW(s_recv87, RecvMonsterComposite),
    CHAR_ROW(s_recv88, RecvRecord),
    CHAR_ROW(s_recv89, RecvPlayerData),
    CHAR_ROW(s_recv90, RecvRecord),
    CHAR_ROW(s_recv91, RecvRecord),
    CHAR_ROW(s_recv92, RecvRecord),
    CHAR_ROW(s_recv93, RecvRecord),
    CHAR_ROW(s_recv94, RecvRecord),
    CHAR_ROW(s_recv95, RecvRecord),
    CHAR_ROW(s_recv96, RecvRecord),
    CHAR_ROW(s_recv97, RecvRecord),
    CHAR_ROW(s_recv98, RecvRecord),
    CHAR_ROW(s_recv99, RecvRecord),
    CHAR_ROW(s_recv100, RecvRecord),
    CHAR_ROW(s_recv101, RecvRecord),
    CHAR_ROW(s_recv102, RecvRecord),
    CHAR_ROW(s_recv103, RecvRecord),
    CHAR_ROW(s_recv104, RecvRecord),
    CHAR_ROW(s_recv105, RecvRecord),
    CHAR_ROW(s_recv106, RecvRecord),
    CHAR_ROW(s_recv107, RecvRecord),
    CHAR_ROW(s_recv108, RecvRecord),
    CHAR_ROW(s_recv109, RecvRecord),
    CHAR_ROW(s_recv110, RecvRecord),
    CHAR_ROW(s_recv111, RecvRecord),
    CHAR_ROW(s_recv205, RecvRecord),
    CHAR_ROW(s_recv112, RecvRecord),
    CHAR_ROW(s_recv113, RecvRecord),
    CHAR_ROW(s_recv114, RecvRecord),
    CHAR_ROW(s_recv115, RecvRecord),
    CHAR_ROW(s_recv116, RecvRecord),
    CHAR_ROW(s_recv117, RecvRecord),
    CHAR_ROW(s_recv118, RecvRecord),
    CHAR_ROW(s_recv119, RecvRecord),
    CHAR_ROW(s_recv120, RecvEntryList),
    CHAR_ROW(s_recv121, RecvRecord),
    CHAR_ROW(s_recv122, RecvRecord),
    CHAR_ROW(s_recv123, RecvRecord),
    CHAR_ROW(s_recv124, RecvRecord),
    CHAR_ROW(s_recv126, RecvRecord),
    CHAR_ROW(s_recv128, RecvRecord),
    CHAR_ROW(s_recv129, RecvRecord),
    CHAR_ROW(s_recv130, RecvRecord),
    CHAR_ROW(s_recv131, RecvRecord),
    CHAR_ROW(s_recv125, RecvRecord),
    CHAR_ROW(s_recv132, RecvIntList0),
    CHAR_ROW(s_recv133, RecvRecord),
    CHAR_ROW(s_recv134, RecvRecord),
    CHAR_ROW(s_recv135, RecvRecord),
    CHAR_ROW(s_recv136, RecvRecord),
    CHAR_ROW(s_recv137, RecvRecord),
    CHAR_ROW(s_recv138, RecvExploredData),
    CHAR_ROW(s_recv139, RecvRecord),
    CHAR_ROW(s_recv140, RecvRecord),
    CHAR_ROW(s_recv141, RecvRecord),
    CHAR_ROW(s_recv143, RecvRecord),
    CHAR_ROW(s_recv144, RecvRecord),
    CHAR_ROW(s_recv145, RecvRecord),
    CHAR_ROW(s_recv146, RecvMinimapDraw),
    CHAR_ROW(s_recv147, RecvMinimapPing),
    CHAR_ROW(s_recv148, RecvRecord),
    CHAR_ROW(s_recv149, RecvMissionBits),
    CHAR_ROW(s_recv150, RecvRecord),
    CHAR_ROW(s_recv151, RecvRecord),
    CHAR_ROW(s_recv152, RecvRecord),
    CHAR_ROW(s_recv153, RecvRecord),
    CHAR_ROW(s_recv154, RecvRecord),
    CHAR_ROW(s_recv155, RecvRecord),
    CHAR_ROW(s_recv156, RecvRecord),
    CHAR_ROW(s_recv157, RecvRecord),
    CHAR_ROW(s_recv158, RecvRecord),
    CHAR_ROW(s_recv159, RecvRecord),
    CHAR_ROW(s_recv160, RecvAgentValue),
    CHAR_ROW(s_recv161, RecvAgentValue),
    CHAR_ROW(s_recv162, RecvRecord),
    CHAR_ROW(s_recv163, RecvAgentValueFloat),
    CHAR_ROW(s_recv164, RecvAgentValueFloat),
    CHAR_ROW(s_recv165, RecvRecord),
    CHAR_ROW(s_recv166, RecvRecord),
    CHAR_ROW(s_recv167, RecvRecord),
    CHAR_ROW(s_recv168, RecvRecord),
    CHAR_ROW(s_recv169, RecvRecord),
    CHAR_ROW(s_recv170, RecvRecord),
    CHAR_ROW(s_recv171, RecvRecord),
    CHAR_ROW(s_recv172, RecvRecord),
    CHAR_ROW(s_recv173, RecvRecord),
    CHAR_ROW(s_recv174, RecvRecord),
    CHAR_ROW(s_recv175, RecvRecord),
    CHAR_ROW(s_recv176, RecvRecord),
    CHAR_ROW(s_recv177, RecvRecord),
    CHAR_ROW(s_recv179, RecvRecord),
    CHAR_ROW(s_recv180, RecvRecord),
    CHAR_ROW(s_recv181, RecvRecord),
    CHAR_ROW(s_recv178, RecvRecord),
    CHAR_ROW(s_recv182, RecvRecord),
    CHAR_ROW(s_recv183, RecvRecord),
    CHAR_ROW(s_recv184, RecvProfessions),
    CHAR_ROW(s_recv185, RecvRecord),
    CHAR_ROW(s_recv186, RecvRecord),
    CHAR_ROW(s_recv187, RecvRecord),
    CHAR_ROW(s_recv188, RecvRecord),
    CHAR_ROW(s_recv189, RecvRecord),
    CHAR_ROW(s_recv190, RecvRecord),
    CHAR_ROW(s_recv191, RecvAgentReintroduce),
    CHAR_ROW(s_recv192, RecvRecord),
    CHAR_ROW(s_recv193, RecvRecord),
    CHAR_ROW(s_recv194, RecvRecord),
    CHAR_ROW(s_recv195, RecvRecord),
    CHAR_ROW(s_recv196, RecvRecord),
    CHAR_ROW(s_recv197, RecvRecord),
    CHAR_ROW(s_recv198, RecvRecord),
    CHAR_ROW(s_recv199, RecvRecord),
    CHAR_ROW(s_recv201, RecvRecord),
    CHAR_ROW(s_recv202, RecvRecord),
    CHAR_ROW(s_recv200, RecvRecord),
    CHAR_ROW(s_recv203, RecvRecord),
    CHAR_ROW(s_recv204, RecvRecord),
    CHAR_ROW(s_recv206, RecvRecord),
    CHAR_ROW(s_recv207, RecvRecord),
    CHAR_ROW(s_recv208, RecvRecord),
    CHAR_ROW(s_recv209, RecvRecord),
    CHAR_ROW(s_recv210, RecvRecord),
    CHAR_ROW(s_recv211, RecvRecord),
    CHAR_ROW(s_recv212, RecvRecord),
    CHAR_ROW(s_recv213, RecvRecord),
    CHAR_ROW(s_recv217, RecvIntList1),
    CHAR_ROW(s_recv214, RecvRecord),
    CHAR_ROW(s_recv215, RecvRecord),
    CHAR_ROW(s_recv216, RecvIntList0),
    CHAR_ROW(s_recv218, RecvRecord),
    CHAR_ROW(s_recv219, RecvRecord),
    CHAR_ROW(s_recv220, RecvRecord),
    CHAR_ROW(s_recv221, RecvRecord),
    CHAR_ROW(s_recv222, RecvRecord),
    CHAR_ROW(s_recv223, RecvRecord),
    CHAR_ROW(s_recv224, RecvRecord),
    CHAR_ROW(s_recv225, RecvIntListByKind),
    CHAR_ROW(s_recv226, RecvRecord),
    CHAR_ROW(s_recv227, RecvSkillPendingDone),
    CHAR_ROW(s_recv228, RecvSkillPendingDone),
    CHAR_ROW(s_recv229, RecvRecord),
    CHAR_ROW(s_recv230, RecvRecord),
    CHAR_ROW(s_recv231, RecvRecord),
    CHAR_ROW(s_recv232, RecvRecord),
    CHAR_ROW(s_recv233, RecvRecord),
    CHAR_ROW(s_recv234, RecvRecord),
    CHAR_ROW(s_recv235, RecvRecord),
    CHAR_ROW(s_recv236, RecvRecord),
    CHAR_ROW(s_recv237, RecvRecord),
    CHAR_ROW(s_recv238, RecvRecord),
    CHAR_ROW(s_recv239, RecvRecord),
    CHAR_ROW(s_recv240, RecvRecord),
    CHAR_ROW(s_recv241, RecvRecord),
    CHAR_ROW(s_recv242, RecvRecord),
    CHAR_ROW(s_recv243, RecvRecord),
    CHAR_ROW(s_recv244, RecvRecord),
    CHAR_ROW(s_recv245, RecvRecord),
    CHAR_ROW(s_recv246, RecvRecord),
    CHAR_ROW(s_recv247, RecvRecord),
    CHAR_ROW(s_recv248, RecvRecord),
    CHAR_ROW(s_recv249, RecvRecord),
    CHAR_ROW(s_recv250, RecvIntList1),
    CHAR_ROW(s_recv251, RecvLocationBits),
    CHAR_ROW(s_recv252, RecvRecord),
    CHAR_ROW(s_recv253, RecvRecord),
    CHAR_ROW(s_recv254, RecvRecord),
};
#undef CHAR_ROW
// A description that is written above but left out of the table goes unnoticed by the writer until
// its constructor asserts; the count shows it at build time.
static_assert(ARRSIZE(s_sendDefs) == 85, "85 client messages");
// Ids 49 to 254 without 79, 85, 127 and 142 make 206 - 4 = 202.
static_assert(ARRSIZE(s_recvDefs) == 202, "202 server messages");

#undef STR
#undef ARR
#undef BYTES
#undef GROUP
#undef FIELD

// Stores pointers to the rows themselves, which is fine because the table is static. A second row
// with the same id would replace the first.
void IndexRecvDefs () {
    for (const MsgDef & def : s_recvDefs)
        s_recvById[def.cmds[0]] = &def;
}

// Static initialisation: registering is the one call of the message layer that is safe
// this early.
struct Registration {
    // Objects of one source file are initialised in the order of their definition, so this one has
    // to stay below the description words and tables it uses.
    Registration () {
        // Comes before the registration, so that Record can find a description as soon as messages
        // may be delivered.
        IndexRecvDefs();
        MsgChannelRegister(CHAR_CHANNEL, nullptr, s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
        // Hands over CharMsgRegister as well, so the game connection code can have the channel
        // registered again when it is gone.
        NetCliGameAddRegisterProc(CharMsgRegister);
    }
} s_registration;

} // namespace

// The count is of messages, and the rows are static, so the pointer stays good for the life of the
// program.
const MsgDef * CharMsgSendDefs (unsigned * count) {
    *count = ARRSIZE(s_sendDefs);
    return s_sendDefs;
}

const MsgDef * CharMsgRecvDefs (unsigned * count) {
    *count = ARRSIZE(s_recvDefs);
    return s_recvDefs;
}

// May be called repeatedly: it registers the tables only if the channel is absent or does not know
// them.
void CharMsgRegister () {
    unsigned maxBytes;
    MsgChannel * channel = MsgChannelAcquire(CHAR_CHANNEL, nullptr, &maxBytes);
    // The first server message, 49, stands for the whole table: if the channel has a description
    // for it, the rows are taken to be registered.
    const bool registered = channel && MsgChannelGetRecvDef(channel, s_recvDefs[0].cmds[0]);
    // What was acquired is given back before a new registration, and only if there was a channel.
    if (channel)
        MsgChannelRelease(channel);
    // Passes the same tables as the static registration. The index by id is not rebuilt, since the
    // rows have not moved.
    if (!registered)
        MsgChannelRegister(CHAR_CHANNEL, nullptr, s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}
