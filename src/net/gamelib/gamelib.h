// The small rules that client and servers apply alike: the stored form of a password,
// the proof answering a login challenge and the client's source of random bytes for
// nonces and key material; the rules for names, e-mail addresses and passwords; which
// districts and languages a territory offers, how account access widens, and which
// characters a chat line may hold.
//
// Hashes are SHA-1 values in the system's stored form (five words, each little-endian).
#pragma once
#include <cstdint>

const unsigned GAME_HASH_BYTES          = 20;
const unsigned GAME_PASSWORD_MAX_CHARS  = 100;   // longer passwords hash as their start
const unsigned GAME_ACCOUNT_MAX_CHARS   = 63;    // longer account names likewise

// SHA-1 over the password's UTF-16LE units followed by the account name's, A-Z of the
// name lowered, no terminators. Any thread.
void GameHashPassword (const wchar_t accountName[], const wchar_t password[], uint8_t hash[GAME_HASH_BYTES]);
// SHA-1 over the client nonce, the server nonce (u32 little-endian each) and the
// password hash. Any thread.
void GameHashLoginProof (uint32_t clientNonce, uint32_t serverNonce, const uint8_t passwordHash[GAME_HASH_BYTES],
    uint8_t proof[GAME_HASH_BYTES]);

// Random bytes for nonces and key material: the buffer's previous contents are mixed
// into a process-wide pool together with the clocks and fresh bytes from the system's
// generator, and the pool's digest is folded into the buffer. 0 bytes does nothing.
// Any thread; the pool takes no lock (a lost update only skips some mixing).
void GameRandomPoolGet (unsigned bytes, void * buffer);
void GameRandomPoolGet32 (uint32_t * value);             // the same for 4 bytes

// Bytes straight from the system's cryptographic generator. A failure ends the
// process: nothing else is a fit source for secrets.
void GameRandomSystemGet (unsigned bytes, void * buffer);

//===========================================================================
// Name rules: what the character-creation, rename, guild and account screens accept,
// exactly as the servers judge it. Every text a player can type gives flags, "#"
// marks or a result code; only the caller's own arguments are asserted.
//===========================================================================
// Name modes: the script a name is written in.
const unsigned NAME_MODE_CHINESE_SIMPLIFIED  = 0;
const unsigned NAME_MODE_CHINESE_TRADITIONAL = 1;
const unsigned NAME_MODE_ENGLISH             = 2;
const unsigned NAME_MODE_JAPANESE            = 3;
const unsigned NAME_MODE_KOREAN              = 4;
const unsigned NAME_MODES                    = 5;

// Rules a name is checked against; a failed rule reports the same bit.
const unsigned NAME_RULE_FLAG_MAXIMUM_CHARS    = 0x01;  // too long, or no terminator within the destination
const unsigned NAME_RULE_FLAG_MINIMUM_CHARS    = 0x02;
const unsigned NAME_RULE_FLAG_NATIVE_CHARS     = 0x04;  // at least one character of the mode's script
const unsigned NAME_RULE_FLAG_TWO_WORDS        = 0x08;  // English
const unsigned NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10;  // only permitted characters in permitted places
const unsigned NAME_RULE_FLAG_NO_DIGITS        = 0x20;
const unsigned NAME_RULE_FLAG_NO_SPACES        = 0x40;

// Copy src into dst, each offending character replaced by "#", and report the failed
// rules (0: valid) and how many more English characters would fit (vacantEnglishCount
// may be null). Lengths count the wide characters of Chinese and Japanese twice (guild
// tags count them once). A name longer than the maximum, or without a terminator within
// cchMaxDst characters, is cut to fit dst and shows "#" for what lies beyond the maximum.
// The name-entry control passes a destination of 33 characters.
void GameNameCheckCharacter (wchar_t dst[], const wchar_t src[], unsigned cchMaxDst, unsigned nameMode,
    unsigned * failedRuleFlags, unsigned * vacantEnglishCount);
void GameNameCheckGuild (wchar_t dst[], const wchar_t src[], unsigned cchMaxDst, unsigned nameMode,
    unsigned * failedRuleFlags, unsigned * vacantEnglishCount);
void GameNameCheckTag (wchar_t dst[], const wchar_t src[], unsigned cchMaxDst, unsigned nameMode,
    unsigned * failedRuleFlags, unsigned * vacantEnglishCount);

// Rules and length limits by mode; a mode above the last gives 0 (and limits 0 and 0),
// but guild tags follow the same rules in any mode.
unsigned GameNameGetRules (unsigned nameMode);              // character and guild names
unsigned GameNameGetTagRules (unsigned nameMode);
void GameNameGetCharacterLimits (unsigned nameMode, unsigned * cchMin, unsigned * cchMax);
void GameNameGetGuildLimits (unsigned nameMode, unsigned * cchMin, unsigned * cchMax);
void GameNameGetTagLimits (unsigned nameMode, unsigned * cchMin, unsigned * cchMax);

// The name modes a territory offers, the territory's own first; a territory outside
// 0..6 reads as 0.
const unsigned * GameNameGetModes (int territory, unsigned * nameModeCount);     // character and guild names
const unsigned * GameNameGetTagModes (int territory, unsigned * nameModeCount);

// Results of the name and chat-text checks.
const unsigned GAME_RESULT_OK                = 0;
const unsigned GAME_RESULT_NAME_INVALID      = 27;   // too short, or not shaped as an address
const unsigned GAME_RESULT_NAME_INVALID_CHAR = 28;   // a character refused (shown as "#")
const unsigned GAME_RESULT_NAME_TOO_LONG     = 30;   // no terminator within the destination
const unsigned GAME_RESULT_CHAT_INVALID_CHAR = 138;

// Tidies a typed name in place: white space dropped at both ends and each inner run
// made one blank; each word's first letter upper case, the rest lower (ASCII only).
// GAME_RESULT_NAME_INVALID when fewer than 2 non-blank characters remain, else 0.
unsigned GameNameNormalize (wchar_t name[]);

// E-mail addresses used as account names.
const unsigned NAME_EMAIL_FLAG_NO_DOMAIN_DOT = 0x02;   // "x@y" will do; "x@y.z" otherwise
const unsigned NAME_EMAIL_FLAG_DOMAIN_USER   = 0x04;   // also ";", and "\" standing for "@"
// Copies src lower-cased (A-Z only) into dst, each refused character as "#", and
// answers 0, GAME_RESULT_NAME_INVALID (no "@", nothing before it, or no "." after it),
// GAME_RESULT_NAME_INVALID_CHAR, or GAME_RESULT_NAME_TOO_LONG (no terminator within
// cchMaxDst characters: dst holds the first cchMaxDst - 1).
unsigned GameNameValidate (wchar_t dst[], const wchar_t src[], unsigned cchMaxDst, unsigned flags);
// a-z, 0-9, "+", "-", ".", "@", "_", and under NAME_EMAIL_FLAG_DOMAIN_USER ";" and "\".
bool ValidateEmailChar (wchar_t ch, unsigned flags);

bool GamePasswordIsLongEnough (const wchar_t password[]);   // more than 6 characters

// The repertoires an ideograph U+4E00..U+9FA5 belongs to (0 outside that range):
// 0x01 and 0x02 Korean, 0x04 and 0x08 Japanese levels 1 and 2, 0x10 Traditional
// Chinese, 0x40 Simplified Chinese names, 0x80 further Simplified Chinese chat.
const unsigned IDEOGRAPH_SET_KOREAN         = 0x01;
const unsigned IDEOGRAPH_SET_KOREAN_EXTRA   = 0x02;
const unsigned IDEOGRAPH_SET_JAPANESE_1     = 0x04;
const unsigned IDEOGRAPH_SET_JAPANESE_2     = 0x08;
const unsigned IDEOGRAPH_SET_TRADITIONAL    = 0x10;
const unsigned IDEOGRAPH_SET_SIMPLIFIED     = 0x40;
const unsigned IDEOGRAPH_SET_SIMPLIFIED_EXTRA = 0x80;
unsigned IdeographGetSets (wchar_t ch);

//===========================================================================
// Territories, district languages, account access and chat text
//===========================================================================
const int      GAME_TERRITORY_INTERNATIONAL = -2;   // the international district
const unsigned GAME_TERRITORIES             = 7;    // player territories 0..6

// Whether a player of a territory may enter a district of districtTerritory: the
// international district unless the territory is 5 or 6, else a territory of the same
// region (0 to 4 form one region). False for a territory outside 0..6.
bool GameTerritoryIsCompatible (int territory, int districtTerritory);
// The district languages a territory offers (language 0 alone but for territory 2).
const unsigned * GameTerritoryGetLanguages (int territory, unsigned * count);
// language when the territory offers it as a choice, else 0.
unsigned GameTerritoryCheckLanguage (int territory, unsigned language);

// Access masks: two 64-bit masks, each as { low word, high word }. An account whose
// masks carry the all-access mark gains the access of its type; without it nothing
// changes. Called whenever the account's masks are stored.
const uint32_t GAME_ACCOUNT_ACCESS_MARK = 1u << 30;     // in the high word of masks
void GameAccountExpandAccess (uint32_t masks[2], uint32_t extraMasks[2], unsigned accountType);

// Chat text: the characters a line may hold under a territory's rule set (0..7; set 7
// takes every script, a larger number reads as 0). allowAll takes every script as well.
const unsigned GAME_CHAT_FLAG_NO_TERMINATOR = 0x01;   // cut at maxDstChars - 1
const unsigned GAME_CHAT_FLAG_INVALID_CHAR  = 0x02;   // a control character or one of no known block
const unsigned GAME_CHAT_FLAG_NOT_ALLOWED   = 0x08;   // a script the rule set refuses
// Copies src into dst, each refused character as "#"; GAME_RESULT_CHAT_INVALID_CHAR
// when any flag is set, else 0. The chat edit line passes 122 characters.
unsigned GameChatTextCheck (wchar_t dst[], const wchar_t src[], unsigned maxDstChars, int ruleSet, bool allowAll,
    unsigned * failureFlags);
