// The client's start-up, create and shutdown handlers, run in child processes of this
// program with their outside calls recorded: the order of the calls, the start record
// byte by byte, the exit and diagnostic switches, the switches' precedence over the
// preferences and safe mode. The foreground state's table runs in this process.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "support/child.h"
#include "vd/const/consttxt.h"
#include "vd/main/mainclient_local.h"
#include "vd/param/param.h"
#include "vd/pref/pref.h"
#include "vd/ui/ui.h"

namespace {

// googletest skips a test whose name begins with DISABLED_ in an ordinary run. The start-up
// handlers therefore run in a process that RunChild starts from this same program with this name,
// and the parent judges the lines that process leaves in its log file.
const char CHILD_TEST[] = "MainChild.DISABLED_StartAndStop";
// The halves differ (low 0x12345678, high 0x01DB2F3A), so a seed computed with the two swapped
// would not match the expected one.
const uint64_t FILE_TIME = 0x01DB2F3A12345678ull;   // what the recorded clock answers
// Zero bytes of this length go before the start record when a test hands it to MainClientCreate as
// event data.
const unsigned START_HEADER_BYTES = 16;

//===========================================================================
// The recording services
//===========================================================================
std::vector<std::string> g_calls;

// Formats one call into one line of g_calls. vsnprintf cuts at 511 characters, so long hex dumps
// are pushed to g_calls directly instead. A text must hold no newline, because RunChild splits the
// log file at newlines.
void Log (const char format[], ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    g_calls.push_back(line);
}

// Keeps the low byte of each character, which is enough for the ASCII texts used here. A null text
// gives an empty string.
std::string Narrow (const wchar_t text[]) {
    std::string out;
    for (; text && *text; ++text)
        out += (char)*text;
    return out;
}

// Writes two lower-case digits for each byte, so 0x0A becomes "0a" and equal records give equal
// strings.
std::string Hex (const void * data, size_t bytes) {
    std::string out;
    char byte[3];
    for (size_t i = 0; i < bytes; ++i) {
        snprintf(byte, sizeof(byte), "%02x", ((const uint8_t *)data)[i]);
        out += byte;
    }
    return out;
}

// True for a variable with any non-empty value. When the value does not fit the buffer,
// GetEnvironmentVariableA returns the size needed, which is above 0 too. A missing or empty
// variable gives 0.
bool EnvSet (const char name[]) {
    char value[8];
    return GetEnvironmentVariableA(name, value, sizeof(value)) > 0;
}

// Filled by the recorded createContext. It stays empty when start-up ends before the context is
// made, and the child uses that to skip the create and shutdown events.
std::vector<uint8_t> s_created;      // the create event's start record
// What the login-server client's and the interface's starts answer, and why the
// interface ended the context (an EUiEnd).
bool     g_netCliStarts = true;
int      g_uiStarts = 1;
unsigned g_uiEnd;

// Begins with the default services and replaces entries one by one, so an entry not assigned here
// keeps its default. The lambdas capture nothing: what they record or answer lives in the globals
// above or in the environment. Callers keep the result in a static, because MainSetServices is
// given its address.
MainServices Recording () {
    MainServices s = MainGetDefaultServices();
    s.setCurrentDirToExe = [] { Log("setCurrentDirToExe"); };
    s.getUserLanguage    = [] { Log("getUserLanguage"); return 3; };
    s.setWebLanguage     = [] (int language) { Log("setWebLanguage %d", language); };
    s.setCrashText       = [] (unsigned index, const char text[]) { Log("setCrashText %u %s", index, text); };
    // The address of g_calls serves just as a non-null handle. It must not be used as a log queue;
    // the recorded destroyLogQueue ignores it.
    s.createLogQueue     = [] (unsigned flags) { Log("createLogQueue %u", flags); return (CLogQueue *)&g_calls; };
    s.startWatchdog      = [] (unsigned set, unsigned clear) { Log("startWatchdog %u %u", set, clear); };
    // Logs and then really parses, so the switches RunChild puts on the child's command line take
    // effect.
    s.parseCommandLine   = [] { Log("parseCommandLine"); ParamParse(); };
    s.quit               = [] { Log("quit"); };
    s.setInstallTexts    = [] (const char * const texts[], const void *) { Log("setInstallTexts %s", texts[0]); };
    // A fixed folder makes the expected setLogDir and runDiagnostic lines the same on any machine.
    s.getUserDataPath    = [] (wchar_t path[], unsigned chars) { Log("getUserDataPath"); wcsncpy(path, L"C:\\data", chars); };
    s.setLogDir          = [] (const wchar_t path[]) { Log("setLogDir %s", Narrow(path).c_str()); };
    s.runDiagnostic      = [] (const wchar_t path[]) { Log("runDiagnostic %s", Narrow(path).c_str()); };
    // 1 lets the start-up go on; the patch argument is merely logged.
    s.installCheck       = [] (unsigned patch) { Log("installCheck %u", patch); return 1; };
    s.setAuthServer      = [] (const wchar_t text[]) { Log("setAuthServer %s", Narrow(text).c_str()); };
    s.setDownloadEnabled = [] (bool enable) { Log("setDownloadEnabled %d", enable); };
    s.openArchive        = [] { Log("openArchive"); return true; };
    s.createPlayback     = [] (MainHandler, const wchar_t file[]) { Log("createPlayback %s", Narrow(file).c_str()); };
    s.exeQuit            = [] { Log("exeQuit"); };
    // Loads the real preferences first and then overwrites two texts. The order matters: the known
    // e-mail and character must be the last ones written, so that the record's bytes can be
    // predicted and told from those of the switches.
    s.loadPrefs          = [] {
        Log("loadPrefs");
        PrefLoad();
        PrefSetString(PREF_STRING_EMAIL, L"pref@realm.example");
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"Pref");
    };
    // Answers the same for any key. With the variable unset the first key is already up, and the
    // log then shows a single query, "isKeyDown 0".
    s.isKeyDown          = [] (unsigned key) { Log("isKeyDown %u", key); return EnvSet("VD_MAIN_KEYS"); };
    // Copies the start record's bytes and makes no context. The child later passes this copy to
    // MainClientCreate itself, as the create event would.
    s.createContext      = [] (MainHandler, unsigned bytes, const void * params, const wchar_t recordFile[]) {
        Log("createContext %u %s", bytes, recordFile ? Narrow(recordFile).c_str() : "-");
        s_created.assign((const uint8_t *)params, (const uint8_t *)params + bytes);
    };
    s.stopDownloads      = [] { Log("stopDownloads"); };
    s.destroyLogQueue    = [] (CLogQueue *) { Log("destroyLogQueue"); };
    s.startMediaCenter   = [] { Log("startMediaCenter"); };
    s.relaunchElevated   = [] { Log("relaunchElevated"); };
    s.registerHandler    = [] (unsigned id, MainHandler, int priority) { Log("registerHandler %u %d", id, priority); };
    s.setFrameRate       = [] (unsigned rate) { Log("setFrameRate %u", rate); };
    s.getFileTime        = [] { Log("getFileTime"); return FILE_TIME; };
    s.seedRandom         = [] (unsigned low, unsigned high) { Log("seedRandom %08x %08x", low, high); };
    s.setStringCount     = [] (unsigned count, const CBitArray *) { Log("setStringCount %u", count); };
    s.keepUnusedModels   = [] (bool keep) { Log("keepUnusedModels %d", keep); };
    s.isPlayback         = [] { Log("isPlayback"); return 0; };
    s.enableHiddenAnimation = [] (bool enable) { Log("enableHiddenAnimation %d", enable); };
    // Answers -1, after which the test expects territory 0 to be set.
    s.getRegistryTerritory = [] { Log("getRegistryTerritory"); return -1; };
    s.setRegistryTerritory = [] (int territory) { Log("setRegistryTerritory %d", territory); };
    // Logs whether an image text was given and not the text itself: "image" or "-".
    s.startDownload      = [] (bool install, const wchar_t image[], bool repair, bool imageFlag, bool fqdn) {
        Log("startDownload %d %s %d %d %d", install, image ? "image" : "-", repair, imageFlag, fqdn);
        return true;
    };
    s.initComposites     = [] { Log("initComposites"); };
    s.getServerPort      = [] { Log("getServerPort"); return 6112u; };
    s.startNetCli        = [] (unsigned port) { Log("startNetCli %u", port); return g_netCliStarts; };
    // With an empty password the line ends in a space after the e-mail, and the expected lists
    // carry that space.
    s.startUi            = [] (const MainLoginParams & params) {
        Log("startUi %s %s", Narrow(params.email).c_str(), Narrow(params.password).c_str());
        return g_uiStarts;
    };
    s.setSoundOutput     = [] (int output) { Log("setSoundOutput %d", output); };
    s.setSoundValue      = [] (uint32_t key, int value) { Log("setSoundValue %08x %d", key, value); return value; };
    // Logs the archive file id taken from the path, so the test compares a number such as 175192
    // rather than the path's characters.
    s.loadSoundCategories = [] (const wchar_t path[]) { Log("loadSoundCategories %u", ExtractArchiveFileId(path, nullptr)); };
    s.loadSoundEnvironments = [] (const wchar_t path[]) {
        Log("loadSoundEnvironments %u", ExtractArchiveFileId(path, nullptr));
        return true;
    };
    s.startSound         = [] (uint32_t seed) { Log("startSound %u", seed); };
    s.createRoot         = [] { Log("createRoot"); };
    s.enableFullDetail   = [] (bool enable) { Log("enableFullDetail %d", enable); };
    s.closeSplash        = [] { Log("closeSplash"); };
    // Makes no log line, so reading the end reason does not show up in the expected call lists.
    // The same holds for isFullScreen below.
    s.getUiEnd           = [] { return g_uiEnd; };
    s.flushPrefs         = [] { Log("flushPrefs"); };
    s.stopUi             = [] { Log("stopUi"); };
    s.clearAgents        = [] (bool afterUpdate) { Log("clearAgents %d", afterUpdate); };
    s.stopNetCli         = [] { Log("stopNetCli"); };
    s.stopComposites     = [] { Log("stopComposites"); };
    s.stopModels         = [] { Log("stopModels"); };
    s.stopSound          = [] { Log("stopSound"); };
    s.setSoundActive     = [] (bool active) { Log("setSoundActive %d", active); };
    s.setFrameCap        = [] (unsigned rate) { Log("setFrameCap %u", rate); };
    // Reads the environment at each call, which lets the foreground test change the window mode
    // halfway through.
    s.isFullScreen       = [] { return EnvSet("VD_MAIN_FULLSCREEN"); };
    return s;
}

//===========================================================================
// The child: start-up, the create event, the shutdown event and the shutdown, with
// every outside call written to the file VD_MAIN_LOG names.
//===========================================================================
TEST(MainChild, DISABLED_StartAndStop) {
    static const MainServices s_services = Recording();
    MainSetServices(&s_services);
    MainClientInit();
    MainLoginParams filled;
    // Start-up that quit early, as with -exit or -diag, made no context. Create and shutdown
    // events are then left out, but MainShutdown below still runs.
    if (!s_created.empty()) {
        // Read after MainClientInit, so an empty text here shows that start-up has already taken
        // the password out of the switch.
        Log("password switch %s", Narrow(ParamGetString(PARAM_STRING_PASSWORD)).c_str());
        MainFillLoginParams(&filled);
        // The 1140-byte record makes 2280 hex digits, far more than Log's line holds, so both
        // dumps bypass Log.
        g_calls.push_back("filled " + Hex(&filled, sizeof(filled)));
        g_calls.push_back("created " + Hex(s_created.data(), s_created.size()));
        // The event is the zeroed header followed by the record: 16 + 1140 = 1156 bytes, the size
        // given in hdr.
        std::vector<uint8_t> event(START_HEADER_BYTES, 0);
        event.insert(event.end(), s_created.begin(), s_created.end());
        EventHandlerHdr hdr = { EVENT_MODE_LIVE, EVENT_START, (unsigned)event.size(), nullptr, nullptr };
        MainClientCreate(hdr, event.data());
        // Takes the password a second time, after MainClientCreate has passed it to startUi. The
        // buffer is expected to come back empty.
        wchar_t password[MAIN_PASSWORD_CHARS];
        MainTakePassword(password, MAIN_PASSWORD_CHARS);
        Log("password after %s", Narrow(password).c_str());
        MainClientDestroy(hdr, nullptr);
    }
    MainShutdown();
    char path[MAX_PATH] = "";
    GetEnvironmentVariableA("VD_MAIN_LOG", path, MAX_PATH);
    // Binary mode keeps each line end a single '\n', so the parent's split leaves no '\r' behind.
    // Without VD_MAIN_LOG the path is empty, the open fails and so does the test.
    FILE * file = fopen(path, "wb");
    ASSERT_TRUE(file);
    for (const std::string & call : g_calls)
        fprintf(file, "%s\n", call.c_str());
    fclose(file);
}

// Runs the child with the switches first on its command line (the switch parser stops at
// the first argument it does not know: the test's own come after).
std::vector<std::string> RunChild (const std::string & switches, std::vector<std::pair<std::string, std::string>> env = {}) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const std::string folder = child::MakeTempFolder("vdmainclient");
    const std::string log = folder + "\\calls.txt";
    // env is the function's own copy, so adding the log path does not change the caller's list.
    env.emplace_back("VD_MAIN_LOG", log);
    child::Process process = child::StartProgram(exe, CHILD_TEST, "", env, switches.c_str());
    // An EXPECT lets the function go on after a failed child, so the log and folder are still
    // removed and the caller's checks still run.
    EXPECT_EQ(0u, child::Wait(process)) << switches;
    std::vector<std::string> calls;
    std::string text = child::ReadFile(log);
    // Splits at newlines. For "a\nb\n" the pieces start at 0 and 2, and at = 4 ends the loop
    // without an empty last line. In a text with no final newline, find gives npos, substr is cut
    // to what is left, and at jumps to the end.
    for (size_t at = 0; at < text.size(); ) {
        const size_t end = text.find('\n', at);
        calls.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    DeleteFileA(log.c_str());
    child::RemoveFolder(folder);
    return calls;
}

// The lines of calls from the first one that begins with `from` to the one that begins
// with `to`, both included.
std::vector<std::string> Between (const std::vector<std::string> & calls, const std::string & from, const std::string & to) {
    // Empty when no line begins with `from`; when `to` never follows, the result runs to the last
    // line.
    std::vector<std::string> out;
    bool in = false;
    for (const std::string & call : calls) {
        in = in || call.compare(0, from.size(), from) == 0;
        if (in)
            out.push_back(call);
        // Tested on the very line that switched `in` on, so equal `from` and `to` give that one
        // line and no more.
        if (in && call.compare(0, to.size(), to) == 0)
            break;
    }
    return out;
}

// Returns what follows the prefix in the first matching line. A line with nothing after the prefix
// and no matching line both give an empty string, so a check for emptiness needs Has beside it to
// prove that the line exists.
std::string Find (const std::vector<std::string> & calls, const std::string & prefix) {
    for (const std::string & call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
            return call.substr(prefix.size());
    return std::string();
}

bool Has (const std::vector<std::string> & calls, const std::string & prefix) {
    for (const std::string & call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

//===========================================================================
// The start record, built from the Part's table, field by field.
//===========================================================================
class RecordBuilder {
public:
    // All 1140 bytes begin as zero. A field no caller sets is therefore compared as zero, padding
    // included.
    RecordBuilder () : m_bytes(1140, 0) {}
    // Low byte first: 100 at offset 1112 becomes 64 00 00 00.
    void U32 (size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            m_bytes[offset + i] = (uint8_t)(value >> (8 * i));
    }
    // Writes two bytes a character, low byte first, and at most chars - 1 of them. The terminator
    // is the zero left by the constructor, so a field should be written once. In a field of 20,
    // the 26 letters A to Z are cut to the 19 from A to S.
    void Text (size_t offset, const wchar_t text[], size_t chars) {
        for (size_t i = 0; i + 1 < chars && text[i]; ++i) {
            m_bytes[offset + 2 * i]     = (uint8_t)text[i];
            m_bytes[offset + 2 * i + 1] = (uint8_t)(text[i] >> 8);
        }
    }
    std::string HexText () const { return Hex(m_bytes.data(), m_bytes.size()); }

    std::vector<uint8_t> m_bytes;
};

// The preferences' defaults as the record carries them, with the texts given.
RecordBuilder DefaultRecord (const wchar_t email[], const wchar_t password[], const wchar_t character[],
                             uint32_t safeMode) {
    // The texts fill their fields exactly up to the next one: 12 + 2 * 256 = 524 for the safe
    // mode, 540 + 2 * 256 = 1052 for the character, and 1052 + 2 * 20 = 1092 for the reflections.
    RecordBuilder r;
    r.Text(12, email, 256);
    r.U32(524, safeMode);
    r.Text(540, password, 256);
    r.Text(1052, character, 20);
    // What this machine's adapter suits, as the preferences detect it at load.
    PrefGraphics detected;
    // Detected here in the parent, so the expected values follow the machine the test runs on
    // instead of being fixed numbers.
    PrefDetectGraphics(false, &detected);
    r.U32(528, (uint32_t)detected.postProcess);
    r.U32(1092, (uint32_t)detected.reflections);
    r.U32(1096, (uint32_t)detected.shadowQuality);
    r.U32(1100, (uint32_t)detected.terrainQuality);
    r.U32(1104, (uint32_t)detected.textureLod);
    r.U32(1112, 100);      // master volume
    // Five words, at 1116, 1120, 1124, 1128 and 1132.
    for (size_t offset = 1116; offset <= 1132; offset += 4)
        r.U32(offset, 75); // music, background, dialog, effect, interface
    r.U32(1136, 2);        // sound quality
    return r;
}

TEST(MainStart, CallsInTheirOrderAndTheRecordByteByByte) {
    // One run with no switches serves all the checks below: start-up, record, create event and
    // shutdown.
    const std::vector<std::string> calls = RunChild("");
    std::vector<std::string> expected = { "setCurrentDirToExe", "getUserLanguage", "setWebLanguage 3" };
    // Crash texts 0 to 9 come from the embedded texts 42 to 51.
    for (unsigned i = 0; i < 10; ++i)
        expected.push_back("setCrashText " + std::to_string(i) + " " + ConstTxtEmbGetString(42 + i));
    const std::vector<std::string> rest = {
        "createLogQueue 0", "startWatchdog 1 0", "parseCommandLine", std::string("setInstallTexts ") + ConstTxtEmbGetString(27),
        "getUserDataPath", "setLogDir C:\\data", "installCheck 0", "setDownloadEnabled 1", "openArchive", "loadPrefs",
        "isKeyDown 0", "createContext 1140 -",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    // An ASSERT, because the range taken on the next line would run past the end of a shorter
    // list.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(calls.begin(), calls.begin() + expected.size()));

    // The record: the e-mail and character of the preferences; the create event never
    // holds the password.
    EXPECT_EQ(DefaultRecord(L"pref@realm.example", L"", L"Pref", 0).HexText(), Find(calls, "filled "));
    EXPECT_EQ(DefaultRecord(L"pref@realm.example", L"", L"Pref", 0).HexText(), Find(calls, "created "));

    // The seed words: h of b, then h of a, from the file time's halves.
    const uint32_t lo = (uint32_t)FILE_TIME, hi = (uint32_t)(FILE_TIME >> 32);
    char seed[32];
    // The first word hashes bits 10 to 41 of the time, cut to 32 bits, against the inverted low
    // half: 0xCE848D15 ^ 0xEDCBA987 = 0x234F2492. The second hashes ~(0x01DB2F3A ^ 0x12345678) =
    // 0xEC1086BD.
    snprintf(seed, sizeof(seed), "seedRandom %08x %08x", HashU32((uint32_t)(FILE_TIME >> 10) ^ ~lo), HashU32(~(hi ^ lo)));
    const std::vector<std::string> create = {
        "registerHandler 6 0", "registerHandler 0 0", "registerHandler 36 0", "registerHandler 27 0",
        "registerHandler 1 0", "setFrameRate 60", "getFileTime", seed, "setStringCount 100298", "keepUnusedModels 1",
        "isPlayback", "getRegistryTerritory", "setRegistryTerritory 0",
        "startDownload 1 - 0 0 0",     // the install check was not asked: a new installation
        "setStringCount 100298", "initComposites", "getServerPort", "startNetCli 6112", "startUi pref@realm.example ",
        "loadSoundCategories 175192", "loadSoundEnvironments 175191", "startSound 0", "createRoot", "closeSplash",
    };
    // Compares the whole stretch, so an extra call between these lines fails the test just as a
    // missing or moved one does.
    EXPECT_EQ(create, Between(calls, "registerHandler", "closeSplash"));
    const std::vector<std::string> destroy = {
        "flushPrefs", "stopUi", "clearAgents 1", "stopNetCli", "stopComposites", "stopModels", "stopSound",
        "stopDownloads", "destroyLogQueue", "relaunchElevated",
    };
    // The stretch covers both MainClientDestroy and MainShutdown. Its last two calls also end the
    // -exit run, where no shutdown event is handled.
    EXPECT_EQ(destroy, Between(calls, "flushPrefs", "relaunchElevated"));
}

TEST(MainStart, ExitEndsAfterTheCommandLine) {
    const std::vector<std::string> calls = RunChild("-exit");
    const std::vector<std::string> expected = { "parseCommandLine", "quit", "destroyLogQueue", "relaunchElevated" };
    // The exact list also shows that nothing else is called after the switches are parsed, not
    // even setInstallTexts.
    EXPECT_EQ(expected, Between(calls, "parseCommandLine", "relaunchElevated"));
    // The watchdog starts before the command line is parsed, so -exit cannot keep it from
    // starting.
    EXPECT_TRUE(Has(calls, "startWatchdog 1 0")) << "the watchdog has started";
}

TEST(MainStart, DiagRunsOnlyTheDiagnostic) {
    const std::vector<std::string> calls = RunChild("-diag");
    const std::vector<std::string> expected = {
        "getUserDataPath", "setLogDir C:\\data", "runDiagnostic C:\\data\\NetworkDiag.log", "quit", "destroyLogQueue",
        "relaunchElevated",
    };
    // The diagnostic's file lies in the folder just set as the log folder, so getUserDataPath must
    // come before it.
    EXPECT_EQ(expected, Between(calls, "getUserDataPath", "relaunchElevated"));
    EXPECT_FALSE(Has(calls, "openArchive"));
    EXPECT_FALSE(Has(calls, "installCheck"));
}

// The switches win over the preferences for this run; texts are cut to their fields; the
// first sound switch that matches decides; the password reaches the interface once, and
// the switch no longer holds it once taken (a record filled later has none).
TEST(MainStart, SwitchesComeBeforeThePreferences) {
    // The e-mail and character differ from the ones the recorded loadPrefs sets, so the record
    // shows which source won. Three sound switches are given together to show which one decides.
    const std::vector<std::string> calls = RunChild(
        "-email=sw@realm.example -character=ABCDEFGHIJKLMNOPQRSTUVWXYZ -password=realm-secret -nosound -mute "
        "-sndasio -authsrv=127.0.0.5:6112 -windowed -mce -repair -image -fqdn");
    // Has comes first because Find would return the same empty text if the line were missing.
    EXPECT_TRUE(Has(calls, "password switch "));
    EXPECT_EQ("", Find(calls, "password switch ")) << "wiped once taken";
    EXPECT_EQ(DefaultRecord(L"sw@realm.example", L"", L"ABCDEFGHIJKLMNOPQRS", 0).HexText(),
        Find(calls, "filled "));
    EXPECT_EQ(DefaultRecord(L"sw@realm.example", L"", L"ABCDEFGHIJKLMNOPQRS", 0).HexText(), Find(calls, "created "));
    EXPECT_EQ("sw@realm.example realm-secret", Find(calls, "startUi "));
    EXPECT_EQ("", Find(calls, "password after ")) << "taken once, then wiped";
    EXPECT_EQ("127.0.0.5:6112", Find(calls, "setAuthServer "));
    // In order: install, an image text present, repair on, the image flag off, and fqdn on.
    EXPECT_EQ("1 image 1 0 1", Find(calls, "startDownload "));
    EXPECT_EQ(std::vector<std::string>{ "setSoundOutput 4" },
        Between(calls, "setSoundOutput", "setSoundOutput"));
    EXPECT_FALSE(Has(calls, "setSoundValue")) << "the null output wins over the others";
    EXPECT_TRUE(Has(calls, "startMediaCenter"));

    // A run of its own, since among the switches above -nosound decides and -sndfastbuf would
    // leave no trace.
    const std::vector<std::string> fastbuf = RunChild("-sndfastbuf");
    EXPECT_EQ("636fff0f 1", Find(fastbuf, "setSoundValue "));
    EXPECT_FALSE(Has(fastbuf, "setSoundOutput")) << "the output stays automatic";
}

TEST(MainStart, SafeModeWhenAltCtrlAndShiftAreHeld) {
    const std::vector<std::string> calls = RunChild("", { { "VD_MAIN_KEYS", "1" } });
    // With the keys reported as held, all three are asked in order. The run without them stops
    // asking after key 0.
    EXPECT_EQ(std::vector<std::string>({ "isKeyDown 0", "isKeyDown 1", "isKeyDown 2" }),
        Between(calls, "isKeyDown 0", "isKeyDown 2"));
    // Apart from the safe mode word at offset 524, this is the record of the plain run.
    EXPECT_EQ(DefaultRecord(L"pref@realm.example", L"", L"Pref", 1).HexText(), Find(calls, "created "));
}

//===========================================================================
// The exit codes of the client context, in this process: every way it gives up after
// its start ends the program with a code of its own, never with the player's 0.
//===========================================================================
TEST(MainExit, TheLoginClientAndTheInterfaceEndWithTheirCodes) {
    static const MainServices s_services = Recording();
    MainSetServices(&s_services);
    // MainClientInit does not run in this process, so the recorded loadPrefs is not called and the
    // preferences must be loaded here.
    PrefLoad();
    MainSetExitCode(MAIN_EXIT_OK);      // as the program starts (a repeated run ended with the last case's)
    // The record is all zeros, so the e-mail and the other texts are empty.
    std::vector<uint8_t> event(START_HEADER_BYTES + sizeof(MainLoginParams), 0);
    const EventHandlerHdr hdr = { EVENT_MODE_LIVE, EVENT_START, (unsigned)event.size(), nullptr, nullptr };
    const struct Case {
        const char * what;
        bool         netCliStarts;
        int          uiStarts;
        unsigned     uiEnd;
        int          code;
    } cases[] = {     // the player's end first: the code stays until a later end sets its own
        { "the player ended it", true, 1, UI_END_NONE, MAIN_EXIT_OK },
        { "the login library could not be written", false, 1, UI_END_NONE, MAIN_EXIT_NO_RIGHTS },
        { "no graphics device", true, 0, UI_END_NO_DEVICE, MAIN_EXIT_NO_3D },
        { "a questioned card declined", true, 0, UI_END_HARDWARE_DECLINED, MAIN_EXIT_CARD_DECLINED },
        { "the driver failed during the run", true, 1, UI_END_DRIVER_ERROR, MAIN_EXIT_DRIVER_ERROR },
    };
    for (const Case & c : cases) {
        // Without this, createRoot from an earlier case would satisfy Has in a case that gave up.
        g_calls.clear();
        g_netCliStarts = c.netCliStarts;
        g_uiStarts = c.uiStarts;
        g_uiEnd = c.uiEnd;
        MainClientCreate(hdr, event.data());
        // The root is expected when both starts succeed, which includes the driver error case: its
        // failure is reported by getUiEnd.
        EXPECT_EQ(c.uiStarts && c.netCliStarts, Has(g_calls, "createRoot")) << c.what;
        // Runs even after a create that gave up, and the code is read after it. The driver error
        // case differs from the player's end in the end reason alone.
        MainClientDestroy(hdr, nullptr);
        EXPECT_EQ(c.code, MainGetExitCode()) << c.what;
    }
    // The globals outlive this test, so the answers go back to their starting values for later
    // tests in the same process.
    g_netCliStarts = true;
    g_uiStarts = 1;
    g_uiEnd = UI_END_NONE;
    MainSetServices(nullptr);
}

//===========================================================================
// The foreground state, in this process.
//===========================================================================
TEST(MainForeground, FocusAndActivationTable) {
    static const MainServices s_services = Recording();
    MainSetServices(&s_services);
    // The size 4 is that of the uint32_t the activation handler is given; the focus and update
    // handlers get no data here.
    const EventHandlerHdr hdr = { EVENT_MODE_LIVE, 0, 4, nullptr, nullptr };
    const uint32_t active = 1, inactive = 0;
    struct Step {
        const char *             what;
        std::vector<std::string> calls;
    };
    // Clears the record, calls one handler and returns what that handler logged. A word that is
    // not one of the four named ones runs the update.
    const auto run = [&] (const char what[]) {
        g_calls.clear();
        if (!strcmp(what, "gained"))
            MainOnFocusGained(hdr, nullptr);
        else if (!strcmp(what, "lost"))
            MainOnFocusLost(hdr, nullptr);
        else if (!strcmp(what, "activate"))
            MainOnActivate(hdr, &active);
        else if (!strcmp(what, "deactivate"))
            MainOnActivate(hdr, &inactive);
        else
            MainOnUpdate(hdr, nullptr);
        return g_calls;
    };
    // The state persists in the process, so it is put in the background first. Calls this makes
    // are not compared, because run clears the list.
    MainSetForeground(0);
    // The steps share one state, so their order matters. An update sends the cap again even when
    // nothing has changed: 60 in the background, 0 in the foreground. The focus handlers log calls
    // just when the state changes.
    const Step steps[] = {
        { "update", { "setFrameCap 60" } },                                  // the background cap to begin with
        { "lost", {} },                                                      // already in the background
        { "gained", { "setSoundActive 1", "setFrameCap 0" } },
        { "gained", {} },                                                    // twice changes nothing
        { "update", { "setFrameCap 0" } },
        { "deactivate", {} },                                                // a window ignores activation
        { "lost", { "setSoundActive 0", "setFrameCap 60" } },
        { "lost", {} },
        { "activate", {} },
    };
    for (const Step & step : steps)
        EXPECT_EQ(step.calls, run(step.what)) << step.what;

    // The table leaves the state in the background: its last "lost" put it there and the window
    // ignored "activate". The first activation in full screen is therefore a real change, and the
    // second one changes nothing.
    SetEnvironmentVariableA("VD_MAIN_FULLSCREEN", "1");
    EXPECT_EQ(std::vector<std::string>({ "setSoundActive 1", "setFrameCap 0" }), run("activate"));
    EXPECT_EQ(std::vector<std::string>(), run("activate"));
    EXPECT_EQ(std::vector<std::string>({ "setSoundActive 0", "setFrameCap 60" }), run("deactivate"));
    // A null value removes the variable, so isFullScreen answers false again for later tests.
    SetEnvironmentVariableA("VD_MAIN_FULLSCREEN", nullptr);
    MainSetServices(nullptr);
}

} // namespace
