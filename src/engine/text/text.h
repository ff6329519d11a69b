// Localised text: coded strings, the per-language string files with their cache,
// asynchronous decoding into display text and the grammar fix-ups.
//
// A coded string is an array of 16-bit words ended by 0 that names a localised string
// by its text id and carries the values of its placeholders: numbers, literal text and
// nested coded strings. Modules build them with the encoders below, keep and send them,
// and show them through TextDecode, which loads the strings of the current language
// (downloading missing string files), fills in the placeholders and applies the
// grammar fix-ups.
//
// Everything acts on the calling thread's text context (property-context slot 6):
// nothing is shared between threads and nothing is locked. Strings returned by the
// building operations live in per-thread buffers valid until the thread's next
// TextRecycleBuffers; display text is valid only during the result call.
//
// Encoder parameters are (code, value) pairs ended by code 0: codes 1..6 and 13..15
// take an unsigned number, 7..9 a wide string (characters below 10 are dropped),
// 10..12 a coded string.
#pragma once
#include <cstdarg>
#include <cstdint>
#include "base/rtl/array.h"

typedef wchar_t  CodedString;
typedef uint32_t TextId;

const TextId   TEXT_ID_NONE          = 100298;   // also the string count the client registers
const unsigned TEXT_LANGUAGES        = 18;
const unsigned TEXT_PARAM_NUM_FIRST  = 1;        // numbers 1..6: "%num1%".."%num6%"
const unsigned TEXT_PARAM_STR_FIRST  = 7;        // literals 7..9: "%str1%".."%str3%"
const unsigned TEXT_PARAM_CODED_FIRST = 10;      // nested coded strings 10..12: "%str1%".."%str3%"
const unsigned TEXT_PARAM_PLAYER_FIRST = 13;     // player references 13..15, filtered before display
const unsigned TEXT_PARAM_LAST       = 15;

// Coded strings built in per-thread buffers, validated strictly (a violation asserts).
const CodedString * TextEncode (TextId id, ...);
const CodedString * TextFromId (TextId id);
// The id (and key value) of `coded` with new parameters; its own parameters are dropped.
const CodedString * TextEncodeCoded (const CodedString coded[], ...);
// A copy of existing with a segment appended; an empty existing gives the segment alone.
const CodedString * TextConcatEncode (const CodedString existing[], TextId id, ...);
const CodedString * TextConcatId (const CodedString existing[], TextId id);
const CodedString * TextConcat (const CodedString existing[], const CodedString coded[]);

// The same into a caller's array: ToBuffer empties it first, Append adds a segment.
const CodedString * TextEncodeToBufferV (TArray<wchar_t> * buffer, TextId id, ...);
const CodedString * TextEncodeToBuffer (TArray<wchar_t> * buffer, TextId id);
const CodedString * TextAppendEncode (TArray<wchar_t> * buffer, TextId id, ...);
const CodedString * TextAppendEncodeV (TArray<wchar_t> * buffer, TextId id, va_list args);
const CodedString * TextAppendId (TArray<wchar_t> * buffer, TextId id);
const CodedString * TextAppendCoded (TArray<wchar_t> * buffer, const CodedString coded[]);

// Numeric parameters with codes in [first, last] replaced by the coded string lookup
// returns for their number (or an empty literal when it returns null). A result that
// is no valid coded string becomes the coded string of id 0.
typedef const CodedString * (* TextFilterFunc) (unsigned number);
const CodedString * TextFilterParams (const CodedString coded[], unsigned first, unsigned last, TextFilterFunc lookup);

// True when text is a well-formed coded string that begins with a text id: the check
// that every module applies to coded strings from servers. Never asserts.
bool TextValidateCoded (const wchar_t text[]);

// Registers the number of text ids and a bit table (one bit per id) of the ids whose
// strings are stored enciphered: encoding one of them logs a warning and encodes id 0.
// A second call with a different non-zero count asserts.
void TextSetStringCount (unsigned count, const CBitArray * encrypted);
// Gives every buffer handed out since the last call back to the pool; at most 16
// stay allocated.
void TextRecycleBuffers ();

// String files: procedure that asks the download layer for a missing file by its
// archive file id, and the number of strings in each file.
typedef void (* TextDownloadFunc) (uint32_t fileId);
void TextSetDownloadFunc (TextDownloadFunc func, unsigned stringsPerFile);
// The file paths of one language (once per language): file i holds the strings
// i x stringsPerFile up to (i + 1) x stringsPerFile - 1.
void TextSetLanguageFiles (unsigned language, unsigned fileCount, const wchar_t * const paths[]);
// Advances the cache clock, frees idle strings, polls loading files, serves arrivals.
void TextUpdate (unsigned elapsedMs);

// Decoding. The result procedure is called exactly once with the parameter and the
// display text (possibly before TextDecode returns) unless the decode is cancelled
// first. A decode in a language whose files are not registered yet waits for them
// (ended only by a cancel or the context's end). A malformed coded string, a text id
// that no file can hold (past the string count, or past the language's files) or a
// text past the bounds gives a log line and the empty text, at once (and a null
// request) when that is known at the start. Callers know their decodes by (func,
// param) only: the request may be done before it is returned.
typedef void (* TextResultFunc) (void * param, const wchar_t text[]);
struct TextDecodeRequest;
TextDecodeRequest * TextDecode (const CodedString coded[], TextResultFunc func, void * param);
// Cancels every decode started with (func, param); their procedure is not called.
void     TextCancelDecode (TextResultFunc func, void * param);
void     TextSetLanguage (unsigned language);   // 0..17
unsigned TextGetLanguage ();
// Selects the female forms of the fix-ups when non-zero (the player character's sex).
void     TextSetFixupParam (unsigned value);
