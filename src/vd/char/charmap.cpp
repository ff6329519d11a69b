// What the player knows of the world maps: numbered markers, the five mission bit sets,
// the explored area of the current world map (received compressed, in chunks), the focus
// point, minimap drawings and pings, the content files the server asked for, and sounds
// the server plays at map points or on agents.
//
// Sizes and ids come from the server: the explored area is bounded in cells and bytes
// before anything is allocated, and every write of its decoding stays inside the band it
// belongs to; marker, map and file ids are held to caps.
#include <algorithm>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/map/map.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/download/download.h"

namespace {

// Each band of the compressed area covers this many rows and carries its own byte length, so a
// band that ends early or runs long cannot shift the bands after it.
const unsigned EXPLORED_BAND_ROWS = 16;
const uint32_t REQUEST_FILE_FLAGS = DOWNLOAD_FLAG_NO_DEPENDENCIES | DOWNLOAD_FLAG_HIGH_PRIORITY;
const uint32_t POINT_SOUND_FLAGS  = 1;
const float    POINT_SOUND_RADIUS = 1.0f;
const uint32_t AGENT_SOUND_FLAGS  = 4;
const uint32_t MISSION_FLAG_FIRST  = 0x1;
const uint32_t MISSION_FLAG_SECOND = 0x2;
const uint32_t MISSION_FLAG_SETS23 = 0x4;

// Null until CharCliSetFilesProc sets it; while it is null, RequestFile calls DownloadFiles
// directly.
CharCliFilesProc s_filesProc;

// File ids name archive files; the server's are checked before they make a path.
bool FileIdOk (uint32_t file, unsigned messageId) {
    // Id 0 is refused as well as ids above the cap, so a caller may go on to FileIdToPath only
    // after true.
    if (file && file <= FILE_ID_MAX)
        return true;
    LogMsg(2, "Message %u dropped: file id %u", messageId, file);
    return false;
}

//============================================================================
// Explored area
//============================================================================
// Run lengths over one band's words, least significant bit first. Words are stored only
// once full; the band's words start cleared, so clear words are only skipped.
class CBandWriter {
public:
    // The end is fixed here, which is what keeps a run that is too long from reaching the next
    // band's words.
    CBandWriter (uint32_t * words, size_t count) : m_out(words), m_end(words + count) {}
    bool Full () const { return m_out == m_end; }
    // A run that does not fill a word waits in m_acc for the next ones. Clear 3, set 5, clear 24
    // together make 32 cells and store the one word 0xF8. Cells left over when the band is full
    // are dropped.
    void Run (uint32_t cells, bool set) {
        while (cells && m_out != m_end) {
            // Whole words may go straight to memory only while no partial word is pending, or they
            // would overtake the bits in m_acc. A run of 70 from a word boundary covers two words
            // here and leaves 6 cells for the path below.
            if (!m_filled && cells >= 32) {
                const size_t whole = std::min<size_t>(cells / 32, (size_t)(m_end - m_out));
                if (set)
                    memset(m_out, 0xFF, whole * sizeof(*m_out));
                m_out += whole;
                cells -= (uint32_t)(whole * 32);
                continue;
            }
            // Take only what the pending word has room for: with 30 cells gathered, a run of 5
            // puts 2 here and 3 into the next word.
            const unsigned take = std::min<uint32_t>(cells, 32 - m_filled);
            // With 3 cells gathered and 5 to set, the mask is 0x1F << 3 = 0xF8. A clear run adds
            // no bits, because m_acc starts each word at zero.
            if (set)
                m_acc |= (take == 32 ? 0xFFFFFFFFu : ((1u << take) - 1)) << m_filled;
            m_filled += take;
            cells -= take;
            if (m_filled == 32) {
                *m_out++ = m_acc;
                m_acc = 0;
                m_filled = 0;
            }
        }
    }
private:
    uint32_t *       m_out;
    uint32_t * const m_end;
    // Bits of the word that will go to *m_out; the low m_filled of them are decided, and m_filled
    // is 0 to 31 between runs.
    uint32_t         m_acc = 0;
    unsigned         m_filled = 0;
};

// A width of whole words makes each row start on a word boundary and the bitmap exactly width *
// height / 32 words. Zero in either dimension passes and gives an empty bitmap.
bool ExploredDimsOk (uint32_t width, uint32_t height) {
    if (width % 32) {
        LogMsg(2, "Explored area dropped: width %u is not a multiple of 32", width);
        return false;
    }
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if ((uint64_t)width * height > CHAR_EXPLORED_MAX_CELLS) {
        LogMsg(2, "Explored area dropped: %u x %u cells", width, height);
        return false;
    }
    return true;
}

// Replaces the current area with the received one. Until this runs, the queries and ExploredMark
// still work on the previous bitmap and its dimensions.
void ExploredFinish () {
    CharCliContext * c = CharCliGetContext();
    const uint32_t width = c->accumMapInitDims[0], height = c->accumMapInitDims[1];
    ASSERT(!(width % 32) && (uint64_t)width * height <= CHAR_EXPLORED_MAX_CELLS);   // checked at the start
    c->mapDims[0] = width;
    c->mapDims[1] = height;
    const unsigned words = (unsigned)((uint64_t)width * height / 32);
    c->mapBits.Clear();
    c->mapBits.SetCount(words);
    // The decoder skips clear cells without writing them and does not touch rows past the last
    // whole band, so the words must be zero beforehand.
    if (words)
        memset(c->mapBits.Ptr(), 0, (size_t)words * sizeof(uint32_t));
    CharCliExploredDecode(c->accumMapInitData.Ptr(), c->accumMapInitData.Count(), width, height, c->mapBits.Ptr());
    // An empty buffer with offset 0 means no reception is under way, so further chunks are dropped
    // until the next 139.
    c->accumMapInitData.Clear();
    c->accumMapInitOffset = 0;
}

// 139: a new reception replaces any partial one.
void ExploredStart (uint32_t width, uint32_t height, uint32_t bytes) {
    CharCliContext * c = CharCliGetContext();
    // Clearing comes before the checks, so a refused announcement also ends the reception before
    // it, and the chunks that follow are dropped instead of filling the wrong buffer. The finished
    // bitmap is left alone.
    c->accumMapInitData.Clear();
    c->accumMapInitOffset = 0;
    c->accumMapInitDims[0] = c->accumMapInitDims[1] = 0;
    if (!ExploredDimsOk(width, height))
        return;
    if (bytes > CHAR_EXPLORED_MAX_BYTES) {
        LogMsg(2, "Explored area dropped: %u bytes announced", bytes);
        return;
    }
    c->accumMapInitDims[0] = width;
    c->accumMapInitDims[1] = height;
    c->accumMapInitData.SetCount(bytes);
    // With no bytes announced no chunk can complete the reception, so it is finished here, as an
    // area that is wholly clear.
    if (!bytes)
        ExploredFinish();
}

// Marks n cells from (x, y) within one row of the bitmap.
void MarkSpan (uint32_t x, uint32_t y, uint32_t n) {
    CharCliContext * c = CharCliGetContext();
    ASSERT(n && x + n <= c->mapDims[0] && y < c->mapDims[1]);
    // In an area 64 cells wide, cell (2, 1) is bit 1 * 64 + 2 = 66, which is bit 2 of word 2.
    uint64_t bit = (uint64_t)y * c->mapDims[0] + x;
    ASSERT((bit + n + 31) / 32 <= c->mapBits.Count());
    for (uint32_t i = 0; i < n; ++i, ++bit)
        c->mapBits[(unsigned)(bit / 32)] |= 1u << (bit % 32);
}

// 140: the 3 x 3 cells around (a, b), clipped to the area.
void ExploredMark (uint32_t a, uint32_t b) {
    CharCliContext * c = CharCliGetContext();
    // Before any area has been received there is nothing to mark, and the message is ignored
    // without a log line.
    if (!c->mapBits.Count())
        return;
    const uint32_t width = c->mapDims[0], height = c->mapDims[1];
    if (a >= width || b >= height) {
        LogMsg(2, "Explored mark dropped: cell (%u, %u) outside %u x %u", a, b, width, height);
        return;
    }
    // Clips left and right: a = 0 gives x0 = 0 and n = 2, a = 5 in a wider area gives x0 = 4 and n
    // = 3, and the last column gives n = 2.
    const uint32_t x0 = a - std::min(a, 1u);
    const uint32_t n = std::min(a + 2, width) - x0;
    // On the top or bottom edge the clipped neighbour row is row b itself. Marking it twice is
    // harmless, since MarkSpan only sets bits.
    MarkSpan(x0, b - std::min(b, 1u), n);
    MarkSpan(x0, b, n);
    MarkSpan(x0, std::min(b + 1, height - 1), n);
    CharCliPost(CHAR_UI_MSG_EXPLORED_MARKED, nullptr);
}

//============================================================================
// Markers
//============================================================================
CharCliMarker * UsedMarker (uint32_t id) {
    TArray<CharCliMarker> & markers = CharCliGetContext()->markers;
    if (id >= markers.Count() || !markers[id].markerId || markers[id].markerId != id)
        return nullptr;
    return &markers[id];
}

// The id itself travels in the pointer argument, so a receiver must convert it back and not
// dereference it.
void PostMarker (uint32_t id) {
    CharCliPost(CHAR_UI_MSG_MARKER_CHANGED, (void *)(uintptr_t)id);
}

void MarkerAdd (const CCharMsg & msg) {
    const uint32_t id = msg.U(1);
    if (!id || id >= CHAR_MARKER_LIMIT) {
        LogMsg(2, "Marker %u dropped: ids are 1..%u", id, CHAR_MARKER_LIMIT - 1);
        return;
    }
    TArray<CharCliMarker> & markers = CharCliGetContext()->markers;
    if (markers.Count() <= id) {
        const unsigned old = markers.Count();
        markers.SetCount(id + 1);
        // Ids may come with gaps: id 5 with three rows present creates rows 3 to 5. Zeroing makes
        // 3 and 4 read as unused and gives row 5 a null name for the MemFree below.
        memset(markers.Ptr() + old, 0, (id + 1 - old) * sizeof(CharCliMarker));
    }
    CharCliMarker & row = markers[id];
    // An id sent again replaces its marker. The row owns its name, so the old string is freed
    // before the row is overwritten.
    MemFree(row.name);
    float xy[2];
    memcpy(xy, msg.Slot(2), sizeof(xy));
    row = CharCliMarker { id, xy[0], xy[1], msg.U(3), 0, msg.U(4), msg.U(5), msg.U(6), 0, StrDup(msg.Str(7)) };
    PostMarker(id);
}

// Message 143 removes the marker, 144 changes its kind and 145 its param2. An id that is not in
// use is ignored and nothing is posted.
void MarkerChange (const CCharMsg & msg) {
    const uint32_t id = msg.U(1);
    CharCliMarker * row = UsedMarker(id);
    if (!row)
        return;
    switch (msg.Id()) {
        case 143:
            MemFree(row->name);
            // The row is emptied in place, because removing it would shift the later rows away
            // from their ids.
            memset(row, 0, sizeof(*row));
            break;
        case 144:
            row->kind = msg.U(2);
            break;
        default:
            row->param2 = msg.U(2);
            break;
    }
    // Posted after a removal too; a receiver that then asks CharCliMarkerGet for the id gets
    // false.
    PostMarker(id);
}

// The view borrows the row's name, which MarkerAdd or a removal frees, so it must not be kept
// across map messages.
void CopyMarker (const CharCliMarker & row, CharCliMarkerView * out) {
    *out = CharCliMarkerView { row.markerId, row.x, row.y, row.plane, row.reserved, row.kind, row.param1, row.param2,
        row.name };
}

//============================================================================
// Mission bits, files and sounds
//============================================================================
bool MapIdOk (uint32_t map, unsigned messageId) {
    if (map < CHAR_MAP_NONE)
        return true;
    LogMsg(2, "Mission bits message %u dropped: map %u", messageId, map);
    return false;
}

void SetMissionBit (unsigned set, uint32_t map, bool on) {
    CBitArray & bits = CharCliGetContext()->missionBits[set];
    if (on)
        bits.Set(map);
    else
        bits.ClearBit(map);
}

// 150: flags 4 picks sets 2 and 3 over 0 and 1; bits 0 and 1 say set or clear in each.
void MissionSetPair (uint32_t map, uint32_t flags) {
    if (!MapIdOk(map, 150))
        return;
    // Flags 6 select sets 2 and 3, clear the map in set 2 and set it in set 3.
    const unsigned first = flags & MISSION_FLAG_SETS23 ? 2 : 0;
    SetMissionBit(first, map, flags & MISSION_FLAG_FIRST);
    SetMissionBit(first + 1, map, flags & MISSION_FLAG_SECOND);
    CharCliPost(CHAR_UI_MSG_MISSION_BITS, nullptr);
}

void MissionSetBit4 (uint32_t map, uint32_t value) {
    if (!MapIdOk(map, 154))
        return;
    SetMissionBit(4, map, true);
    // The view lives in this stack frame, so a receiver has to copy what it wants to keep.
    uint32_t view[2] = { map, value };
    CharCliPost(CHAR_UI_MSG_MAP_UNLOCKED, view);
}

// The first set counts 2 and the second 1, the reverse of the flag bits in message 150. A map in
// both sets gives 3.
unsigned TestPair (unsigned first, uint32_t map) {
    const CBitArray * sets = CharCliGetContext()->missionBits;
    return (sets[first].Test(map) ? 2u : 0u) + (sets[first + 1].Test(map) ? 1u : 0u);
}

// Hands out the set's own words, not a copy, so callers should fetch them again after a mission
// message.
const uint32_t * MissionBits (unsigned set, unsigned * words) {
    const CBitArray & bits = CharCliGetContext()->missionBits[set];
    *words = bits.WordCount();
    return bits.Words();
}

// 106: each file once per connection.
void RequestFile (uint32_t file) {
    if (!FileIdOk(file, 106))
        return;
    TArray<uint32_t> & ids = CharCliGetContext()->requestedIds;
    unsigned index;
    if (ids.FindSorted(file, &index))
        return;
    if (ids.Count() >= CHAR_REQUESTED_FILES_MAX) {
        LogMsg(2, "File request %u dropped: %u files asked for already", file, CHAR_REQUESTED_FILES_MAX);
        return;
    }
    // The failed search left the insertion point in index, and inserting there keeps the list
    // sorted for the next FindSorted.
    ids.Insert(file, index);
    if (s_filesProc)
        s_filesProc(1, &file, REQUEST_FILE_FLAGS);
    else
        DownloadFiles(1, &file, REQUEST_FILE_FLAGS);
}

// 169: only sounds that play are kept, and those that ended go as the next one starts,
// so the list holds live handles alone for the reset to stop.
void PlayAtPoint (const CCharMsg & msg) {
    if (!FileIdOk(msg.U(3), 169))
        return;
    TArray<HSound> & sounds = CharCliGetContext()->sounds;
    for (unsigned i = 0; i < sounds.Count();) {
        if (SndIsPlaying(sounds[i])) {
            ++i;
            continue;
        }
        // RemoveAt brings the next handle to index i, so i is not advanced on this path.
        HandleClose(sounds[i]);
        sounds.RemoveAt(i);
    }
    float xy[2];
    memcpy(xy, msg.Slot(1), sizeof(xy));
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(msg.U(3), path);
    const MapPoint point = { xy[0], xy[1], msg.U(2), 0 };
    // The server may name a point before the map is up: the sound then plays at height 0.
    const float altitude = MapIsCreated() ? MapGetAltitude(point, POINT_SOUND_RADIUS) : 0.0f;
    const float position[3] = { xy[0], xy[1], altitude };
    HSound sound = SndPlayAt(path, POINT_SOUND_FLAGS, position, 0.0f);
    // A handle that is not playing right after its start is closed at once and does not enter the
    // list.
    if (sound && SndIsPlaying(sound))
        sounds.Add(sound);
    else if (sound)
        HandleClose(sound);
}

void PlayOnAgent (uint32_t agent, uint32_t file) {
    if (!FileIdOk(file, 170))
        return;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(file, path);
    AvPlayCharSound(agent, path, AGENT_SOUND_FLAGS);
}

} // namespace

void CharCliMapMsg (const CCharMsg & msg) {
    CharCliContext * c = CharCliGetContext();
    switch (msg.Id()) {
        case 103: {
            float xy[2];
            memcpy(xy, msg.Slot(1), sizeof(xy));
            c->questMarker = CharCliPoint { xy[0], xy[1], msg.U(2), 0 };
            CharCliPoint view = c->questMarker;
            CharCliPost(CHAR_UI_MSG_QUEST_FOCUS, &view);
            break;
        }
        case 106: RequestFile(msg.U(1)); break;
        case 139: ExploredStart(msg.U(1), msg.U(2), msg.U(3)); break;
        case 140: ExploredMark(msg.U(1), msg.U(2)); break;
        case 141: MarkerAdd(msg); break;
        case 143:
        case 144:
        case 145: MarkerChange(msg); break;
        case 150: MissionSetPair(msg.U(1), msg.U(2)); break;
        case 154: MissionSetBit4(msg.U(1), msg.U(2)); break;
        case 169: PlayAtPoint(msg); break;
        case 170: PlayOnAgent(msg.U(1), msg.U(2)); break;
        default:  break;
    }
}

// 138: a chunk of the explored area; what goes past the announced size is cut.
void CharCliMapSetExploredData (unsigned bytes, const void * data) {
    CharCliContext * c = CharCliGetContext();
    TArray<uint8_t> & buffer = c->accumMapInitData;
    // Covers both an empty buffer, where 0 >= 0, and a reception that was refused or is already
    // complete.
    if (c->accumMapInitOffset >= buffer.Count()) {
        LogMsg(2, "Explored area data dropped: no reception under way");
        return;
    }
    // Chunks arrive as whole 32-bit words while the announced size is in bytes: for 10 bytes
    // announced, three words bring 12 and the last 2 are cut.
    const unsigned take = std::min(bytes, buffer.Count() - c->accumMapInitOffset);
    memcpy(buffer.Ptr() + c->accumMapInitOffset, data, take);
    c->accumMapInitOffset += take;
    if (c->accumMapInitOffset == buffer.Count())
        ExploredFinish();
}

void CharCliMinimapDraw (uint32_t drawer, uint32_t value, unsigned count, const int16_t xs[], const int16_t ys[]) {
    ASSERT(count <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);     // the receive procedure's limit
    // The knots and the view exist only during the post, so a receiver must copy them to keep
    // them.
    CharCliMinimapKnot knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    for (unsigned i = 0; i < count; ++i)
        knots[i] = CharCliMinimapKnot { xs[i], ys[i] };
    CharCliMinimapDrawView view = { drawer, value, count, knots };
    CharCliPost(CHAR_UI_MSG_MINIMAP_DRAW, &view);
}

void CharCliMinimapPing (int16_t x, int16_t y, uint32_t value) {
    CharCliMinimapPingView view = { x, y, value };
    CharCliPost(CHAR_UI_MSG_MINIMAP_PING, &view);
}

// 149: the five sets whole, set 0 first; the interface hears once all five are in.
void CharCliMissionSetBits (unsigned set, unsigned bytes, const void * bits) {
    ASSERT(set < CHAR_MISSION_SETS);
    CBitArray & target = CharCliGetContext()->missionBits[set];
    // The message replaces the set, so an empty array leaves it with no map at all.
    target.Clear();
    if (bytes)
        target.SetBytes(bits, bytes);
    if (set == CHAR_MISSION_SETS - 1)
        CharCliPost(CHAR_UI_MSG_MISSION_BITS, nullptr);
}

// Each band is a 16-bit little-endian byte length followed by run lengths that alternate between
// clear and set, starting with clear. The bytes 3, 0, 3, 4, 23 announce three runs: 3 clear, 4 + 1
// set and 23 + 1 clear, which make the word 0xF8.
void CharCliExploredDecode (const uint8_t data[], size_t bytes, unsigned width, unsigned height, uint32_t words[]) {
    ASSERT(!(width % 32));
    const size_t bandWords = (size_t)width / 32 * EXPLORED_BAND_ROWS;
    size_t pos = 0;
    // Only whole bands are decoded: a height of 40 has two, and rows 32 to 39 stay clear. Fewer
    // than two bytes cannot hold a length and end the loop.
    for (unsigned band = 0; band < height / EXPLORED_BAND_ROWS && bytes - pos >= 2; ++band) {
        const size_t length = (size_t)data[pos] | (size_t)data[pos + 1] << 8;
        pos += 2;
        // The band ends at its own length or at the end of the data, whichever comes first, so pos
        // never passes bytes.
        const size_t end = std::min(bytes, pos + length);
        CBandWriter writer(words + band * bandWords, bandWords);
        bool set = false;
        uint32_t extra = 0;     // runs after the first are one longer
        while (pos < end && !writer.Full()) {
            uint32_t run = 0;
            uint8_t byte;
            // A byte of 255 says that the run goes on in the next byte: 255, 45 is 300, and
            // exactly 255 is written as 255, 0.
            do {
                byte = data[pos++];
                run += byte;
            } while (byte == 255 && pos < end);
            writer.Run(run + extra, set);
            set = !set;
            extra = 1;
        }
        // Skips what is left of a band that filled early, so the next length is read from the
        // right place.
        pos = end;
    }
}

//============================================================================
// Queries
//============================================================================
bool CharCliMarkerGet (uint32_t markerId, CharCliMarkerView * out) {
    const TArray<CharCliMarker> & markers = CharCliGetContext()->markers;
    // Row 0 is never in use, as MarkerAdd refuses id 0, so asking for id 0 gives false and a
    // zeroed view.
    if (markerId >= markers.Count() || !markers[markerId].markerId) {
        memset(out, 0, sizeof(*out));
        return false;
    }
    ASSERT(markers[markerId].markerId == markerId);
    CopyMarker(markers[markerId], out);
    return true;
}

// The caller starts with *cursor at 0 and passes it back unchanged. It is left one past the marker
// returned; at the end the result is false and *out is not written.
bool CharCliMarkerEnum (unsigned * cursor, CharCliMarkerView * out) {
    const TArray<CharCliMarker> & markers = CharCliGetContext()->markers;
    for (; *cursor < markers.Count(); ++*cursor) {
        if (markers[*cursor].markerId) {
            CopyMarker(markers[(*cursor)++], out);
            return true;
        }
    }
    return false;
}

const uint32_t * CharCliGetMissionBits0 (unsigned * words) {
    return MissionBits(0, words);
}

const uint32_t * CharCliGetMissionBits1 (unsigned * words) {
    return MissionBits(1, words);
}

const uint32_t * CharCliGetMissionBits2 (unsigned * words) {
    return MissionBits(2, words);
}

const uint32_t * CharCliGetMissionBits3 (unsigned * words) {
    return MissionBits(3, words);
}

const uint32_t * CharCliGetMissionBits4 (unsigned * words) {
    return MissionBits(4, words);
}

// There is no set behind this index, so the answer is an empty one: zero words and a null pointer.
const uint32_t * CharCliGetMissionBits5 (unsigned * words) {
    *words = 0;
    return nullptr;
}

unsigned CharCliTestMissionBits01 (uint32_t map) {
    return TestPair(0, map);
}

unsigned CharCliTestMissionBits23 (uint32_t map) {
    return TestPair(2, map);
}

// The pointer is to the live bitmap, which ExploredFinish rebuilds; fetch it again, along with the
// dimensions, after a new area.
const uint32_t * CharCliGetMapBits (unsigned * words) {
    const TArray<uint32_t> & bits = CharCliGetContext()->mapBits;
    *words = bits.Count();
    return bits.Ptr();
}

void CharCliGetMapDims (uint32_t dims[2]) {
    const CharCliContext * c = CharCliGetContext();
    dims[0] = c->mapDims[0];
    dims[1] = c->mapDims[1];
}

void CharCliGetQuestMarker (CharCliPoint * out) {
    *out = CharCliGetContext()->questMarker;
}

// Passing null brings back the direct call to DownloadFiles.
void CharCliSetFilesProc (CharCliFilesProc proc) {
    s_filesProc = proc;
}
