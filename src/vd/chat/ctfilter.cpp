// The chat filter (see chat.h). Two groups of lists: the user's "ChatFilter.ini" and the
// message-of-the-day profile's section. Game thread only.
#include "vd/chat/chat.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "net/const/const.h"
#include "vd/net/cli/netcli.h"

namespace {

// Filters chat text in place, by overwriting listed words with dashes or by emptying the whole
// text. ChatFilterText is the way in: it runs ConstFilterChatText, then the user's lists, then the
// built-in ones if the level is not zero. Both groups are loaded on first need by ChatFilterLoad
// into packed arrays, which ChatFilterMatch walks. A result of 1 means that a suppress entry
// emptied the text; censoring alone gives 0.
const unsigned FILTER_CHECK_MS     = 1000;
const uint32_t FILTER_BUILTIN_FILE = 10;     // the message-of-the-day profile
const unsigned FILTER_MAX_LEVEL    = 3;
const wchar_t  FILTER_SECTION[]    = L"ChatFilter";
const wchar_t  FILTER_FILE[]       = L"ChatFilter.ini";
const wchar_t  MODE_WORD           = L'w';
const wchar_t  MODE_ANYWHERE       = L'a';

// Both lists are packed: a mode character, the word and its zero for each entry, then one more
// zero as the end. The word "foo" in whole-word mode is stored as w, f, o, o, 0. Before loading
// even the end mark is missing, so the lists may be used only once loaded is set.
struct Group {
    TArray<wchar_t> censor;
    TArray<wchar_t> suppress;
    bool            loaded;
};
struct UserGroup : Group {
    uint64_t fileTime;
    unsigned checkedMs;
};
UserGroup s_user;
Group     s_builtIn;

bool IsBoundary (wchar_t c) {
    switch (c) {
        // The zero is included so that a word at the very end of the text counts as free-standing.
        case 0: case L' ': case L'"': case L',': case L'-': case L'.': case L':': case L';': case L'<': case L'>':
            return true;
        default:
            return false;
    }
}

void AddEntry (TArray<wchar_t> * list, wchar_t mode, const wchar_t word[]) {
    list->Add(mode);
    list->AddRange(word, StrLen(word) + 1);
}

void LoadGroup (Group * group, const wchar_t path[], bool builtIn) {
    ChatFilterLoad(path, &group->censor, &group->suppress, builtIn);
    group->loaded = true;
}

uint32_t Apply (wchar_t text[], const Group & group) {
    // Suppress entries go first: the dashes written by censoring could break up a word that should
    // have emptied the text.
    if (ChatFilterMatch(text, group.suppress.Ptr(), false))
        return 1;
    return ChatFilterMatch(text, group.censor.Ptr(), true);
}

// The user's file: looked at once a second at most, reloaded only when newer.
void CheckUserFile () {
    const unsigned now = TimeGetMs();
    // The interval applies only after a first load. Until then the file is looked for on each
    // call.
    if (s_user.loaded && now - s_user.checkedMs < FILTER_CHECK_MS)
        return;
    s_user.checkedMs = now;
    wchar_t folder[PATH_CHARS], path[PATH_CHARS];
    InstallGetUserDataPath(folder, ARRSIZE(folder));
    PathCombine(path, folder, FILTER_FILE, ARRSIZE(path));
    HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_NO_WRITE_ACCESS, nullptr);
    if (!file)
        return;                               // the lists loaded before stay in use
    const uint64_t time = FileGetTime(file);
    FileClose(file);
    if (s_user.loaded && time <= s_user.fileTime)
        return;
    s_user.fileTime = time;
    LoadGroup(&s_user, path, false);
}

} // namespace

void ChatFilterLoad (const wchar_t path[], TArray<wchar_t> * censor, TArray<wchar_t> * suppress, bool builtIn) {
    ASSERT(path && censor && suppress);
    censor->Clear();
    suppress->Clear();
    HProfile profile = ProfileCreate();
    // If the file cannot be read, both lists still end up valid but empty, thanks to the end marks
    // added at the bottom.
    if (!ProfileAddFile(profile, path)) {
        if (builtIn)
            LogMsgW(1, L"Failed to load message of the day file.");
    }
    else if (HProfKeyEnum keys = ProfileKeyEnumCreate(profile, FILTER_SECTION)) {
        while (const wchar_t * key = ProfileKeyEnumNext(keys)) {
            if (!key[0])
                continue;
            // Field 0 of the value picks the list and defaults to Censor; field 1 picks the mode,
            // and anything but "Word" matches anywhere. An entry with another action is ignored.
            const wchar_t * action = ProfileGetString(profile, FILTER_SECTION, key, L"Censor", 0);
            const wchar_t * modeText = ProfileGetString(profile, FILTER_SECTION, key, L"", 1);
            const wchar_t mode = StrCmpI(modeText, L"Word") ? MODE_ANYWHERE : MODE_WORD;
            if (!StrCmpI(action, L"Censor"))
                AddEntry(censor, mode, key);
            else if (!StrCmpI(action, L"Suppress"))
                AddEntry(suppress, mode, key);
        }
        ProfileKeyEnumClose(keys);
    }
    ProfileClose(profile);
    // Added in every case, because ChatFilterMatch stops only at an entry whose mode is zero.
    censor->Add(0);
    suppress->Add(0);
}

// Every free-standing occurrence counts: a whole-word entry whose occurrence lies inside
// a longer word searches on past it, so repeating a word never slips it through.
uint32_t ChatFilterMatch (wchar_t text[], const wchar_t list[], bool censor) {
    ASSERT(text && list);
    for (const wchar_t * entry = list; *entry; ) {
        const wchar_t mode = entry[0];
        const wchar_t * word = entry + 1;
        const unsigned length = StrLen(word);
        // The step to the next entry is taken before the current word is used, so every way out of
        // the loop body moves on.
        entry = word + length + 1;
        if (!length)
            continue;
        for (wchar_t * from = text; wchar_t * hit = StrStrI(from, word); ) {
            // In "concat cat" the entry "cat" first hits at index 3, after an n, and is passed
            // over; the hit at index 7 is free-standing and becomes "concat ---". The test for the
            // start of the text must come before hit[-1] is read, while hit[length] is at worst
            // the terminator.
            if (mode == MODE_WORD && ((hit > text && !IsBoundary(hit[-1])) || !IsBoundary(hit[length]))) {
                from = hit + 1;
                continue;
            }
            if (!censor) {
                text[0] = 0;
                return 1;
            }
            for (unsigned i = 0; i < length; ++i)
                hit[i] = L'-';
            // The search resumes behind the dashes, so a listed word made of dashes cannot match
            // its own replacement forever. The text keeps its length.
            from = hit + length;
        }
    }
    return 0;
}

uint32_t ChatFilterText (wchar_t text[], unsigned level) {
    ASSERT(text);
    if (level > FILTER_MAX_LEVEL)
        level = FILTER_MAX_LEVEL;
    ConstFilterChatText(text, level);
    CheckUserFile();
    uint32_t result = s_user.loaded ? Apply(text, s_user) : 0;
    // Level 0 leaves out the built-in lists but not the user's. A text already emptied needs no
    // further search.
    if (!level || result)
        return result;
    if (!s_builtIn.loaded) {
        if (NetCliGetNotReady())
            return result;                    // no profile this run yet: asked again next time
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(FILTER_BUILTIN_FILE, path);
        if (!path[0])
            return result;
        // The group counts as loaded even if the file could not be read, so it is tried once and
        // not again until ChatFilterReset.
        LoadGroup(&s_builtIn, path, true);
    }
    return Apply(text, s_builtIn);
}

void ChatFilterReset () {
    s_user.censor.Clear();
    s_user.suppress.Clear();
    // Clearing this flag also lifts the one-second interval, so the next filtered text looks for
    // the file at once.
    s_user.loaded = false;
    s_user.fileTime = 0;
    s_builtIn.censor.Clear();
    s_builtIn.suppress.Clear();
    s_builtIn.loaded = false;
}
