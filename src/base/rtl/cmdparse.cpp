// Command-line parser: tokens, switch names with the abbreviation rule, values, response
// files and the errors.
#include <initializer_list>
#include "base/os/win32/osansi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/cmdparse.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

static const char CMD_HANDLE_NAME[] = "HCmdParser";

// Tokens of the command line, and names within a switch token.
static const wchar_t TOKEN_DELIMS[]  = L" \"\t\r\n\x1A";
static const wchar_t SWITCH_DELIMS[] = L" \"\t\r\n\x1A-/=:+-";

const wchar_t UNICODE_BOM = 0xFEFF;

// Response files may name others down to this depth; one that is already being read is
// refused, so that a file naming itself, or a loop of them, ends in error 1.
const unsigned CMD_RESPONSE_DEPTH = 8;
// One command line, response files and all, gives at most this many arguments and reads
// at most this many bytes of response files: within the depth, files that each name the
// next many times would otherwise multiply without practical end (8 files of 1,000 names
// are 10^21 reads). Past either the parse ends with CMD_ERROR_TOO_LONG.
const unsigned CMD_MAX_ARGUMENTS      = 4096;
const unsigned CMD_MAX_RESPONSE_BYTES = 1 << 20;

static const wchar_t s_empty[] = L"";

namespace {

struct CmdRow {
    unsigned        flags;
    const wchar_t * name;
    unsigned        id;
    uintptr_t       value;
    wchar_t *       owned;       // the last string value
    unsigned        nameLength;
};

class CCmdParser : public CRefObject {
public:
    ~CCmdParser () override {
        for (unsigned i = 0; i < m_rows.Count(); ++i)
            MemFree(m_rows[i].owned);
    }

    TArray<CmdRow>   m_rows;
    TArray<unsigned> m_idIndex;       // id -> the last row with it; 0 for none
    TArray<unsigned> m_positional;    // required rows in table order, then optional ones
    unsigned         m_required = 0;
};

struct ParseState {
    CCmdParser *        parser;
    CmdUnknownArgProc   unknownArgProc;
    CmdErrorProc        errorProc;
    void *              userValue;
    int                 pending;      // the row whose value is the next token, or -1
    unsigned            filled;       // positional arguments filled
    TArray<wchar_t *>   files;        // response files being read, outermost first
    unsigned            arguments;    // tokens taken so far
    unsigned            fileBytes;    // bytes of response files read so far
};

CCmdParser * GetParser (HCmdParser parser) {
    CCmdParser * ptr = static_cast<CCmdParser *>(HandleGetObject((HHandle)parser, HANDLE_KEY_CMD));
    ASSERT(ptr);
    return ptr;
}

unsigned Kind (const CmdRow & row) {
    return row.flags & CMD_KIND_MASK;
}

bool IsBool (const CmdRow & row) {
    return (row.flags & CMD_TYPE_MASK) == CMD_TYPE_BOOL;
}

const wchar_t * OrEmpty (const wchar_t text[]) {
    return text ? text : s_empty;
}

//============================================================================
// Errors and values
//============================================================================

void Report (ParseState * state, unsigned code, const wchar_t argument[], const wchar_t value[]) {
    if (!state->errorProc)
        return;
    const unsigned chars = StrLen(OrEmpty(argument)) + StrLen(OrEmpty(value)) + 256;
    wchar_t * message = (wchar_t *)MEMALLOC(chars * sizeof(wchar_t), 0);
    switch (code) {
        case CMD_ERROR_INVALID_ARGUMENT:
            StrPrintf(message, chars, L"Invalid argument: %s", OrEmpty(argument));
            break;
        case CMD_ERROR_INVALID_FILE:
            StrPrintf(message, chars, L"Invalid file: %s", OrEmpty(argument));
            break;
        case CMD_ERROR_INVALID_VALUE:
            StrPrintf(message, chars, L"Argument %s invalid value: %s", OrEmpty(argument), OrEmpty(value));
            break;
        case CMD_ERROR_TOO_FEW:
            StrPrintf(message, chars, L"Too few arguments");
            break;
        case CMD_ERROR_TOO_MANY:
            StrPrintf(message, chars, L"Too many arguments: %s", OrEmpty(argument));
            break;
        case CMD_ERROR_TOO_LONG:
            StrPrintf(message, chars, L"Command line too long: %s", OrEmpty(argument));
            break;
        default:
            ASSERT_SWITCH(code);
    }
    state->errorProc(message, code, argument, value, state->userValue);
    MemFree(message);
}

// text null: a switch given without a value. A bad value is reported and never stops
// the parse.
void SetValue (ParseState * state, unsigned index, const wchar_t text[]) {
    CmdRow & row = state->parser->m_rows[index];
    const wchar_t * end = nullptr;
    const unsigned argType = row.flags & CMD_TYPE_MASK;
    switch (argType) {
        case CMD_TYPE_BOOL:
            if (!text)
                row.value = (row.flags & CMD_FLAG_DEFAULT_ON) ? 0 : 1;
            else if (text[0] == '+')
                row.value = 1;
            else if (text[0] == '-')
                row.value = 0;
            else
                Report(state, CMD_ERROR_INVALID_VALUE, OrEmpty(row.name), text);
            return;
        case CMD_TYPE_FLOAT: {
            float number = StrToFloat(text, &end);
            uint32_t bits;
            MemCopy(&bits, &number, sizeof(bits));
            row.value = bits;
            break;
        }
        case CMD_TYPE_INT:
            row.value = (uint32_t)StrToInt(text, &end, 0);
            break;
        case CMD_TYPE_UNSIGNED:
            row.value = StrToUnsigned(text, &end, 0);
            break;
        case CMD_TYPE_STRING:
            MemFree(row.owned);
            row.owned = StrDup(text);
            row.value = (uintptr_t)row.owned;
            return;
        default:
            ASSERT_SWITCH(argType);
    }
    if (*end)
        Report(state, CMD_ERROR_INVALID_VALUE, OrEmpty(row.name), text);
}

//============================================================================
// Switch names
//============================================================================

// Whether text begins with the name's characters from `from` on.
bool NameMatches (const CmdRow & row, unsigned from, const wchar_t text[]) {
    const unsigned count = row.nameLength - from;
    if (row.flags & CMD_FLAG_CASE)
        return !StrCmp(text, row.name + from, count);
    return !StrCmpI(text, row.name + from, count);
}

// The switch whose name matches the start of text, with *used the characters it takes.
// After a first match (prev >= 0) only names sharing prev's first i characters and longer
// are tried against their rest, with i from prev's length down to 0.
int MatchName (const CCmdParser * parser, const wchar_t text[], int prev, unsigned * used) {
    const unsigned textLength = StrLen(text);
    int i = prev < 0 ? 0 : (int)parser->m_rows[prev].nameLength;
    for (; i >= 0; --i) {
        int best = -1;
        unsigned bestLength = 0;
        for (unsigned r = 0; r < parser->m_rows.Count(); ++r) {
            const CmdRow & row = parser->m_rows[r];
            if (Kind(row) != CMD_KIND_SWITCH || row.nameLength <= (unsigned)i)
                continue;
            if (prev >= 0 && i && StrCmpI(row.name, parser->m_rows[prev].name, (unsigned)i))
                continue;
            const unsigned length = row.nameLength - i;
            if (length > textLength || length < bestLength || !NameMatches(row, (unsigned)i, text))
                continue;
            best = (int)r;
            bestLength = length;
            if (length == textLength)
                break;
        }
        if (best >= 0) {
            *used = bestLength;
            return best;
        }
        if (prev < 0)
            break;
    }
    return -1;
}

// A token beginning with '-' or '/'. False when a name matched no switch.
bool ParseSwitches (ParseState * state, const wchar_t token[]) {
    CCmdParser * parser = state->parser;
    const wchar_t * cursor = token;
    for (;;) {
        TArray<wchar_t> nameText;
        if (!StrTokenizeArray(&cursor, &nameText, SWITCH_DELIMS))
            return true;
        const wchar_t * name = nameText.Ptr();
        const unsigned nameLength = nameText.Count() - 1;
        if (!nameLength)
            continue;

        // Booleans run together: each leaves the rest of the name text to the next.
        unsigned position = 0;
        int prev = -1;
        int row;
        for (;;) {
            unsigned used;
            row = MatchName(parser, name + position, prev, &used);
            if (row < 0) {
                Report(state, CMD_ERROR_INVALID_ARGUMENT, name + position, nullptr);
                return false;
            }
            position += used;
            if (position == nameLength || !IsBool(parser->m_rows[row]))
                break;
            SetValue(state, (unsigned)row, nullptr);
            prev = row;
        }

        const wchar_t next = *cursor;
        if (next == '=' || next == ':') {
            SetValue(state, (unsigned)row, cursor + 1);
            return true;
        }
        if (!IsBool(parser->m_rows[row])) {
            if (position < nameLength)
                SetValue(state, (unsigned)row, name + position);
            else
                state->pending = row;
            return true;
        }
        if (next == '+' || next == '-') {
            const wchar_t sign[] = { next, 0 };
            SetValue(state, (unsigned)row, sign);
            ++cursor;
        }
        else {
            SetValue(state, (unsigned)row, nullptr);
        }
    }
}

//============================================================================
// Tokens and response files
//============================================================================

int ParseText (ParseState * state, const wchar_t text[]);

// "@path": the file's text in place of the token.
int ParseResponseFile (ParseState * state, const wchar_t path[]) {
    // A file already being read (compared by full path; an id path as it stands) would
    // be read without end. An id path needs the default archive.
    wchar_t key[PATH_CHARS];
    bool usable = state->files.Count() < CMD_RESPONSE_DEPTH && FileGetFullPath(path, key, PATH_CHARS)
        && (!ExtractArchiveFileId(path, nullptr) || FileHasDefaultArchive());
    for (unsigned i = 0; usable && i < state->files.Count(); ++i)
        usable = StrCmpI(state->files[i], key) != 0;
    HFile file = usable ? FileOpen(path, FILE_OPEN_READ, nullptr) : nullptr;
    if (!file) {
        Report(state, CMD_ERROR_INVALID_FILE, path, nullptr);
        return 0;
    }

    // A file that could not be read is no empty one: its arguments would be lost. A
    // response file is UTF-16 text that begins with its byte-order mark; anything else
    // is outside data of no known form, refused like a file that cannot be read.
    unsigned bytes;
    const uint8_t * raw = (const uint8_t *)FileLock(file, &bytes);
    const bool marked = !FileLockFailed(file, raw) && bytes >= 2
        && ((raw[0] == 0xFF && raw[1] == 0xFE) || (raw[0] == 0xFE && raw[1] == 0xFF));
    FileUnlock(file, raw);
    if (!marked) {
        FileClose(file);
        Report(state, CMD_ERROR_INVALID_FILE, path, nullptr);
        return 0;
    }
    const wchar_t * data = (const wchar_t *)FileLockText(file, &bytes);
    const bool failed = FileLockFailed(file, data) || *data != UNICODE_BOM;
    const bool tooLong = !failed && bytes > CMD_MAX_RESPONSE_BYTES - state->fileBytes;
    if (failed || tooLong) {
        FileUnlock(file, data);
        FileClose(file);
        Report(state, failed ? CMD_ERROR_INVALID_FILE : CMD_ERROR_TOO_LONG, path, nullptr);
        return 0;
    }
    state->fileBytes += bytes;
    state->files.Add(key);
    int result = ParseText(state, data + 1);
    state->files.Pop();
    FileUnlock(file, data);
    FileClose(file);
    return result;
}

int ParseText (ParseState * state, const wchar_t text[]) {
    CCmdParser * parser = state->parser;
    const wchar_t * cursor = text;
    for (;;) {
        TArray<wchar_t> tokenArray;
        if (!StrTokenizeArray(&cursor, &tokenArray, TOKEN_DELIMS))
            return 1;
        const wchar_t * token = tokenArray.Ptr();
        if (++state->arguments > CMD_MAX_ARGUMENTS) {
            Report(state, CMD_ERROR_TOO_LONG, token, nullptr);
            return 0;
        }
        if (state->pending >= 0) {
            const unsigned row = (unsigned)state->pending;
            state->pending = -1;
            SetValue(state, row, token);
            continue;
        }
        if ((token[0] == '-' || token[0] == '/') && ParseSwitches(state, token))
            continue;
        if (token[0] == '@') {
            if (!ParseResponseFile(state, token + 1))
                return 0;
            continue;
        }
        if (state->filled < parser->m_positional.Count()) {
            SetValue(state, parser->m_positional[state->filled++], token);
            continue;
        }
        if (state->unknownArgProc && state->unknownArgProc(token, state->userValue))
            continue;
        Report(state, CMD_ERROR_TOO_MANY, token, nullptr);
        return 0;
    }
}

const CmdRow * FindRow (const CCmdParser * parser, unsigned id) {
    if (id < parser->m_idIndex.Count()) {
        const CmdRow & row = parser->m_rows[parser->m_idIndex[id]];
        if (row.id == id)
            return &row;
    }
    for (unsigned r = parser->m_rows.Count(); r-- > 0; ) {
        if (parser->m_rows[r].id == id)
            return &parser->m_rows[r];
    }
    return nullptr;
}

} // namespace

//============================================================================
// Interface
//============================================================================

HCmdParser CmdParserCreate (const CmdDef rows[], unsigned count) {
    ASSERT(rows || !count);
    const CmdDef * def = rows;
    CCmdParser * parser = new CCmdParser;
    unsigned largestId = 0;
    for (unsigned loop = 0; loop < count; ++loop) {
        const unsigned kind = def[loop].flags & CMD_KIND_MASK;
        const bool flagged = kind == CMD_KIND_SWITCH;
        ASSERT(kind <= CMD_KIND_REQUIRED_ARG);
        ASSERT(flagged || !def[loop].name);
        ASSERT(!flagged || (def[loop].name && def[loop].name[0]));
        CmdRow * row = parser->m_rows.New();
        row->flags      = def[loop].flags;
        row->name       = def[loop].name;
        row->id         = def[loop].id;
        row->owned      = nullptr;
        row->nameLength = def[loop].name ? StrLen(def[loop].name) : 0;
        const unsigned argType = def[loop].flags & CMD_TYPE_MASK;
        switch (argType) {
            case CMD_TYPE_BOOL:
                row->value = (def[loop].flags & CMD_FLAG_DEFAULT_ON) ? 1 : 0;
                break;
            case CMD_TYPE_FLOAT:
            case CMD_TYPE_INT:
            case CMD_TYPE_UNSIGNED:
                row->value = 0;
                break;
            case CMD_TYPE_STRING:
                row->value = (uintptr_t)s_empty;
                break;
            default:
                ASSERT_SWITCH(argType);
        }
        if (def[loop].id > largestId)
            largestId = def[loop].id;
    }

    const unsigned indexCount = count ? (largestId < 2 * count - 1 ? largestId + 1 : 2 * count) : 0;
    parser->m_idIndex.SetCount(indexCount);
    for (unsigned i = 0; i < indexCount; ++i)
        parser->m_idIndex[i] = 0;
    for (unsigned r = 0; r < count; ++r) {
        if (rows[r].id < indexCount)
            parser->m_idIndex[rows[r].id] = r;
    }
    for (unsigned kind : { CMD_KIND_REQUIRED_ARG, CMD_KIND_OPTIONAL_ARG }) {
        if (kind == CMD_KIND_OPTIONAL_ARG)
            parser->m_required = parser->m_positional.Count();
        for (unsigned r = 0; r < count; ++r) {
            if ((rows[r].flags & CMD_KIND_MASK) == kind)
                parser->m_positional.Add(r);
        }
    }
    return (HCmdParser)HandleCreate(parser, CMD_HANDLE_NAME, HANDLE_KEY_CMD);
}

void CmdParserClose (HCmdParser parser) {
    GetParser(parser);
    HandleClose((HHandle)parser);
}

int CmdParse (HCmdParser parser, CmdUnknownArgProc unknownArgProc, CmdErrorProc errorProc,
    const wchar_t commandLine[], void * userValue) {
    ParseState state;
    state.parser         = GetParser(parser);
    state.unknownArgProc = unknownArgProc;
    state.errorProc      = errorProc;
    state.userValue      = userValue;
    state.pending        = -1;
    state.filled         = 0;
    state.arguments      = 0;
    state.fileBytes      = 0;

    const wchar_t * text = commandLine;
    if (!text) {
        // The process's own: its first token is the program's path.
        text = OsGetCommandLine();
        TArray<wchar_t> program;
        StrTokenizeArray(&text, &program, TOKEN_DELIMS);
        while (*text == ' ' || *text == '\t')
            ++text;
    }
    int result = ParseText(&state, text);
    if (result && state.filled < state.parser->m_required) {
        Report(&state, CMD_ERROR_TOO_FEW, nullptr, nullptr);
        result = 0;
    }
    return result;
}

uintptr_t CmdGetValue (HCmdParser parser, unsigned id) {
    const CmdRow * arg = FindRow(GetParser(parser), id);
    ASSERT(arg);
    return arg->value;
}

float CmdGetFloat (HCmdParser parser, unsigned id) {
    const uint32_t bits = (uint32_t)CmdGetValue(parser, id);
    float value;
    MemCopy(&value, &bits, sizeof(value));
    return value;
}

const wchar_t * CmdGetString (HCmdParser parser, unsigned id) {
    return (const wchar_t *)CmdGetValue(parser, id);
}
