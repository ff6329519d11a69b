// Shared definitions of the text module: the word classes of coded strings, the
// parser, the string cache, the fix-up engine, decode requests and the per-thread
// text context that holds them.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/file.h"
#include "engine/text/text.h"

const wchar_t TERM_FINAL        = 0;
const wchar_t TERM_INTERMEDIATE = 1;
const wchar_t CONCAT_CODED      = 2;
const wchar_t CONCAT_LITERAL    = 3;
const wchar_t STRING_CHAR_FIRST = 10;
const unsigned WORD_VALUE_BASE  = 0x100;
const unsigned WORD_BIT_MORE    = 0x8000;
const unsigned WORD_VALUE_RADIX = 0x7F00;

// Bounds on what outside data may make of a decode.
const unsigned TEXT_NEST_MAX  = 32;      // levels of nested coded strings
const unsigned TEXT_CHARS_MAX = 65535;   // words of a decode's buffers and display text

inline bool IsParam (unsigned word)        { return word >= WORD_VALUE_BASE + 1 && word <= WORD_VALUE_BASE + TEXT_PARAM_LAST; }
inline bool IsParamNumeric (unsigned code) { return (code >= 1 && code <= 6) || (code >= 13 && code <= 15); }
inline bool IsParamString (unsigned code)  { return code >= 7 && code <= 9; }
inline bool IsParamSegment (unsigned code) { return code >= 10 && code <= 12; }
inline bool IsValueWord (unsigned word)    { return (word & ~WORD_BIT_MORE) >= WORD_VALUE_BASE; }

// Appends a value in base 32512, most significant digit first.
void TextWriteValue (TArray<wchar_t> * out, uint64_t value);

//===========================================================================
// Parser
//===========================================================================
struct TextContext;
class CParser {
public:
    // The position after the string's terminator; lenient: null on any violation;
    // strict: the debug dump, then the assertion that names the rule.
    static const wchar_t * Validate (const wchar_t start[], const wchar_t term[], bool strict);
    // Ids of the coded segments none of whose nested parameters holds a coded segment.
    static void CollectIds (const wchar_t start[], const wchar_t term[], TArray<TextId> * ids);
    // Every text id of the string, leaves and parents.
    static void CollectAllIds (const wchar_t start[], const wchar_t term[], TArray<TextId> * ids);
    // The key value of the last segment in walk order whose id is id (0 when none).
    static uint64_t FindKey (const wchar_t start[], const wchar_t term[], TextId id);
    // Replaces the leaf segments of id by their formatted text; collects parents made ready.
    static void Substitute (const wchar_t start[], const wchar_t term[], TextId id, const wchar_t text[],
                            TArray<wchar_t> * dest, TArray<TextId> * ready);
    static void FilterParams (const wchar_t start[], const wchar_t term[], unsigned first, unsigned last,
                              TextFilterFunc lookup, TArray<wchar_t> * dest);
};

//===========================================================================
// String cache
//===========================================================================
struct StringHeader {
    uint16_t bytes;    // the whole record, header included
    uint16_t base;     // base character of the packed form
    uint8_t  width;    // bits per character, 1..16
    uint8_t  unused;
};
const unsigned STRING_HEADER_BYTES = 6;

struct StringEntry {
    THashLink<StringEntry> m_hashLink;
    TLink<StringEntry>     m_useLink;
    TLink<StringEntry>     m_readyLink;
    uint64_t               m_key;      // language << 32 | string index
    TArray<struct TextDecodeRequest *> m_pendingArray;
    uint8_t *              m_record;   // heap copy of header and data, or null
    unsigned               m_lastUse;
    StringEntry () : m_key(0), m_pendingArray(64), m_record(nullptr), m_lastUse(0) {}
    ~StringEntry ();
};

struct StringFile {
    TLink<StringFile> m_loadLink;
    bool      m_downloadRequested = false;
    bool      m_invalidLogged = false;
    unsigned  m_serviceTime = 0;
    wchar_t * m_path = nullptr;
    HFile     m_file = nullptr;
    unsigned  m_language = 0;
    unsigned  m_first = 0;
    unsigned  m_end = 0;
};

class TextCache {
public:
    TextCache ();
    ~TextCache ();
    void SetDownloadFunc (TextDownloadFunc func, unsigned stringsPerFile);
    void SetLanguageFiles (unsigned language, unsigned count, const wchar_t * const paths[]);
    bool HasFiles (unsigned language) const;
    // False when no file of the language can hold the string: its files are registered
    // and end before it. A language without files yet may still get the string.
    bool MayHold (unsigned language, TextId index) const;
    // A string asked for before its language has files waits for them; once they are
    // registered it is loaded as usual, or, beyond them, reported to its requests as
    // missing (at the next update).
    void RequestString (unsigned language, TextId index, TextDecodeRequest * request);
    // Takes back every wait of the request for a language without files; the count.
    unsigned Withdraw (TextDecodeRequest * request);
    void Update (unsigned elapsedMs);
    unsigned EntryCount () const;
    unsigned Clock () const { return m_clock; }
    StringEntry * Find (unsigned language, TextId index) const;
private:
    StringEntry * FindOrCreate (unsigned language, TextId index);
    void Touch (StringEntry * entry);
    void FreeEntry (StringEntry * entry);
    void ServiceFile (StringFile * file, unsigned elapsedMs);
    void StoreRecord (unsigned language, TextId index, const uint8_t * record, unsigned bytes);
    void Dispatch (StringEntry * entry);
    void DispatchReady ();
    void DispatchMissing ();

    struct Waiting {
        unsigned             language;
        TextId               index;
        TextDecodeRequest *  request;
    };

    TextDownloadFunc    m_downloadFunc;
    unsigned            m_stringsPerFile;
    unsigned            m_clock;
    THash<StringEntry>  m_hash;
    TList<StringEntry>  m_useList;
    TList<StringEntry>  m_readyList;
    TList<StringFile>   m_loadingList;
    TArray<StringFile *> m_fileArray[TEXT_LANGUAGES];
    TArray<Waiting>     m_waiting;    // asked for before the language had files
    TArray<Waiting>     m_missing;    // of those, beyond the files registered since
};

// The text of a record (header and data) as a 0-terminated string in the context's
// work array; key 0 reads the data as stored, any other value deciphers it first.
// The record must hold its header.
const wchar_t * TextDecodeRecord (const uint8_t record[], unsigned bytes, uint64_t key);
// Whether a loading file whose service time goes from before to after is polled: every
// 32 ms during its first quarter second, every 128 ms after that.
bool TextCachePollDue (unsigned before, unsigned after);

//===========================================================================
// Grammar fix-ups
//===========================================================================
enum EFixupType {
    FIXUP_TYPE_BREAK,
    FIXUP_TYPE_ESCAPE,
    FIXUP_TYPE_GENDER,
    FIXUP_TYPE_PLURAL,
    FIXUP_TYPE_MARKER,
    FIXUP_TYPE_ARTICLE,
    FIXUP_TYPE_PARTICLE,
};

const unsigned FIXUP_LANGUAGE_ANY = 18;
const unsigned FIXUP_POS_AFTER_WORD = 0;
const unsigned FIXUP_POS_NOT_AFTER_WORD = 1;
const unsigned FIXUP_POS_ANYWHERE = 2;

struct FixupData {
    uint32_t        fixup;       // StrHashI of the tag's name
    uint32_t        language;    // 0 English, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish, 18 any
    uint32_t        type;        // EFixupType
    uint32_t        position;    // FIXUP_POS_*
    const wchar_t * name;        // the tag's name as hashed
};
const unsigned FIXUP_ROWS = 59;

// The names of the subject markers: the sex of the subject, whatever the player's.
extern const wchar_t FIXUP_MARKER_MALE_SUBJECT[];
extern const wchar_t FIXUP_MARKER_FEMALE_SUBJECT[];

const FixupData * TextFixupLookup (uint32_t hash, unsigned language, unsigned position);

enum ESpanType { SPAN_TYPE_FIXUP, SPAN_TYPE_TAG, SPAN_TYPE_WORD, SPAN_TYPE_OTHER };
struct FixupSpan {
    unsigned          first;
    unsigned          last;       // inclusive
    unsigned          type;
    const FixupData * data;
};

class CFixup {
public:
    CFixup () : m_spanArray(16) {}
    // Writes the display text of input (literal segments ended by 0) and a 0 to output.
    void Apply (TArray<wchar_t> * output, const wchar_t input[], unsigned language, unsigned param);
private:
    void Parse (const wchar_t input[]);
    TArray<FixupSpan> m_spanArray;
};

//===========================================================================
// Decode requests and the per-thread context
//===========================================================================
struct TextDecodeRequest {
    TLink<TextDecodeRequest>     m_link;       // active or free list
    TextResultFunc  m_func = nullptr;
    void *          m_param = nullptr;
    unsigned        m_current = 0;
    TArray<wchar_t> m_buffer[2] = { TArray<wchar_t>(128), TArray<wchar_t>(128) };
    unsigned        m_language = 0;
    unsigned        m_fixupParam = 0;
    unsigned        m_pendingCount = 0;
    bool            m_failed = false;   // outside data went wrong: the empty text

    void Start (const CodedString coded[], const CodedString term[]);
    void StringArrived (TextId id, const uint8_t record[], unsigned bytes);
    void StringMissing (TextId id);      // no file holds it: the decode gives the empty text
    void Settle ();
    void Fail ();
};

struct TextBuffer {
    TLink<TextBuffer> m_link;
    TArray<wchar_t>   m_array;
    TextBuffer () : m_array(128) {}
};

struct TextContext {
    // Buffer pool.
    unsigned          inUseCount = 0;
    TList<TextBuffer> inUseList;
    unsigned          m_freeCount = 0;
    TList<TextBuffer> freeList;
    // Parser debug dump.
    const wchar_t *   parserDebugDataStart = nullptr;
    const wchar_t *   parserDebugDataTerm = nullptr;
    TextId            substituteId = 0;
    const wchar_t *   substituteText = nullptr;
    // Encrypted-string table.
    unsigned          strCount = 0;
    CBitArray         encrypted;
    // Cache, fix-ups, decoding.
    TextCache         cache;
    CFixup            fixup;
    TList<TextDecodeRequest> activeList;
    TList<TextDecodeRequest> freeRequests;
    TArray<TextId>    decodeIdArray;
    unsigned          language = 0;
    unsigned          fixupParam = 0;
    CByteArray        workBytes;
    TArray<wchar_t>   workText;
    TArray<wchar_t>   displayText;

    TextContext ();
    ~TextContext ();
};

TextContext *     TextGetContext ();
TArray<wchar_t> * TextGetBuffer ();
// Logs words as "%04x ", eight to a line.
void TextLogWords (const wchar_t words[], unsigned count);
