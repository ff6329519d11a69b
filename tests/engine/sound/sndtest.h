// What the sound tests share: a device double that logs every call with its arguments
// and otherwise behaves as the mute device, the sound clock and the memory reading that
// the tests drive, sound files made from the decoder's corpus (on disk and in an archive,
// read in before they are played), and a fixture that starts and stops the system.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <mmreg.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "base/services/riff.h"
#include "engine/sound/snd.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndlocal.h"
#include "support/diskfile.h"

namespace sndtest {

inline std::atomic<unsigned> s_clockMs;   // the decode thread reads it too
inline unsigned s_memoryMb = 4096;
inline unsigned Clock ()  { return s_clockMs; }
inline unsigned Memory () { return s_memoryMb; }

inline std::string Format (const char format[], ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Logs "Operation arguments" for every call (but HasFailed, which the decode thread asks
// after every pass), then does what the mute device does; the answers that tell devices
// apart (Init, voice counts, failure, duplicates) are settable. Unlike the mute device it
// keeps what is written into a sound's locked memory (Written). The decode thread calls
// it too: the log and the kept data are locked.
class CDeviceDouble : public SndDevice {
public:
    std::vector<std::string> calls;
    std::mutex lock;
    std::map<SndDeviceSound *, std::vector<uint8_t>> written;
    std::map<SndDeviceSound *, std::vector<uint8_t>> unlocked;   // every unlocked piece, in order
    std::atomic<int> positionFails{ 0 };   // GetPosition calls that fail from now on
    bool initResult = true;
    bool failed = false;
    bool duplicateFails = false;
    int  channels2d = 0;
    int  channels3d = 0;
    const char * name = "Double";

    std::vector<std::string> Take () {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
    // Calls whose text begins with prefix.
    unsigned Count (const std::string & prefix) {
        return (unsigned)Matching(prefix).size();
    }
    std::vector<std::string> Matching (const std::string & prefix) {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> found;
        for (const std::string & call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                found.push_back(call);
        return found;
    }
    std::vector<uint8_t> Written (SndDeviceSound * sound) {
        std::lock_guard<std::mutex> hold(lock);
        return written[sound];
    }
    std::vector<uint8_t> Unlocked (SndDeviceSound * sound) {
        std::lock_guard<std::mutex> hold(lock);
        return unlocked[sound];
    }

    void AddRefSound (SndDeviceSound * sound) override { Log("AddRefSound %p", (void *)sound); Mute()->AddRefSound(sound); }
    SndDeviceSound * CreateSound (uint32_t flags, const WAVEFORMATEX * format, uint32_t bytes, const void * data) override {
        SndDeviceSound * sound = Mute()->CreateSound(flags, format, bytes, data);
        {
            std::lock_guard<std::mutex> hold(lock);
            std::vector<uint8_t> & kept = written[sound];
            kept.assign(bytes, 0);
            if (data && bytes)
                memcpy(kept.data(), data, bytes);
        }
        Log("CreateSound %#x %u %u %u %p", flags, (unsigned)format->nSamplesPerSec, (unsigned)format->nChannels, bytes,
            (void *)sound);
        return sound;
    }
    void Shutdown () override { Log("Shutdown"); Mute()->Shutdown(); }
    SndDeviceSound * DuplicateSound (SndDeviceSound * sound) override {
        Log("DuplicateSound %p", (void *)sound);
        return duplicateFails ? nullptr : Mute()->DuplicateSound(sound);
    }
    bool HasFailed () override { return failed; }
    int  GetHardwareSoundCount () override { Log("GetHardwareSoundCount"); return 0; }
    const char * GetDeviceName () override { Log("GetDeviceName"); return name; }
    int  GetEaxLevel () override { Log("GetEaxLevel"); return 0; }
    int  Get2dChannels () override { Log("Get2dChannels"); return channels2d; }
    int  Get3dChannels () override { Log("Get3dChannels"); return channels3d; }
    bool GetPosition (SndDeviceSound * sound, uint32_t * position) override {
        Log("GetPosition %p", (void *)sound);
        if (positionFails.load())
            return false;
        return Mute()->GetPosition(sound, position);
    }
    int  GetSpeakerMode () override { Log("GetSpeakerMode"); return 0; }
    const char * GetVendorName () override { Log("GetVendorName"); return "Tests"; }
    bool Init () override { Log("Init"); return initResult && Mute()->Init(); }
    bool LockSound (SndDeviceSound * sound, uint32_t offset, uint32_t bytes, void ** p1, uint32_t * b1, void ** p2,
                    uint32_t * b2) override {
        Log("LockSound %p %u %u", (void *)sound, offset, bytes);
        std::lock_guard<std::mutex> hold(lock);
        std::vector<uint8_t> & data = written[sound];
        if (offset >= data.size() || bytes > data.size())
            return false;
        const uint32_t first = std::min<uint32_t>(bytes, (uint32_t)data.size() - offset);
        *p1 = data.data() + offset;
        *b1 = first;
        if (p2)
            *p2 = first < bytes ? data.data() : nullptr;
        if (b2)
            *b2 = bytes - first;
        return true;
    }
    void PlaySound (const SndPlayInfo & info, const WAVEFORMATEX * format, SndDeviceSound * sound) override {
        Log("PlaySound %p %#x %d", (void *)sound, info.flags, info.level);
        Mute()->PlaySound(info, format, sound);
    }
    bool IsPlaying (SndDeviceSound * sound) override { Log("IsPlaying %p", (void *)sound); return Mute()->IsPlaying(sound); }
    void ReleaseSound (SndDeviceSound * sound) override { Log("ReleaseSound %p", (void *)sound); Mute()->ReleaseSound(sound); }
    void SetMaxEaxLevel (int level) override { Log("SetMaxEaxLevel %d", level); }
    void SetMaxHardwareSounds (int count) override { Log("SetMaxHardwareSounds %d", count); }
    void SetForceStereo (bool stereo) override { Log("SetForceStereo %d", stereo); }
    void SetListenerParams (float rolloff, float minScale, float maxScale, float range) override {
        Log("SetListenerParams %g %g %g %g", rolloff, minScale, maxScale, range);
    }
    void ClearFailure () override { Log("ClearFailure"); }
    void StopLooping (SndDeviceSound * sound) override { Log("StopLooping %p", (void *)sound); Mute()->StopLooping(sound); }
    void Update () override { Log("Update"); Mute()->Update(); }
    void SetFrequency (SndDeviceSound * sound, uint32_t rate) override { Log("SetFrequency %p %u", (void *)sound, rate); }
    void UpdateListener (const float p[3], const float f[3]) override {
        Log("UpdateListener %g %g %g %g %g %g", p[0], p[1], p[2], f[0], f[1], f[2]);
    }
    void SetEnvironment (const SndEnvironment & environment) override {
        Log("SetEnvironment %d %d", environment.roomEffect, environment.reverb);
    }
    void SetPan (SndDeviceSound * sound, float pan) override { Log("SetPan %p %g", (void *)sound, pan); }
    void SetSoundPosition (SndDeviceSound * sound, const float p[3]) override {
        Log("SetSoundPosition %p %g %g %g", (void *)sound, p[0], p[1], p[2]);
    }
    void SetSoundEnvironment (SndDeviceSound * sound, const SndSoundEnvironment & environment) override {
        Log("SetSoundEnvironment %p %d %d", (void *)sound, environment.room, environment.occlusion);
    }
    void SetVolume (SndDeviceSound * sound, int level) override { Log("SetVolume %p %d", (void *)sound, level); }
    void UnlockSound (SndDeviceSound * sound, void * p1, uint32_t b1, void * p2, uint32_t b2) override {
        Log("UnlockSound %p %u %u", (void *)sound, b1, b2);
        std::lock_guard<std::mutex> hold(lock);
        std::vector<uint8_t> & kept = unlocked[sound];
        kept.insert(kept.end(), (uint8_t *)p1, (uint8_t *)p1 + b1);
        if (p2)
            kept.insert(kept.end(), (uint8_t *)p2, (uint8_t *)p2 + b2);
    }

private:
    static SndDevice * Mute () { return SndGetMuteDevice(); }
    void Log (const char format[], ...) {
        char text[256];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(text);
    }
};

// The format of 16-bit PCM at a rate and channel count.
inline WAVEFORMATEX Pcm16 (unsigned rate, unsigned channels) {
    WAVEFORMATEX format = {};
    format.wFormatTag      = WAVE_FORMAT_PCM;
    format.nChannels       = (WORD)channels;
    format.nSamplesPerSec  = rate;
    format.wBitsPerSample  = 16;
    format.nBlockAlign     = (WORD)(2 * channels);
    format.nAvgBytesPerSec = rate * 2 * channels;
    return format;
}

//============================================================================
// Sound files
//============================================================================
inline std::wstring Widen (const std::string & text) {
    return std::wstring(text.begin(), text.end());
}

// A file of the decoder's corpus (made by the mp3 tests' fixture), whole.
inline std::vector<uint8_t> CorpusFile (const char name[]) {
    const char * dir = getenv("VD_MP3_CORPUS");
    EXPECT_TRUE(dir) << "VD_MP3_CORPUS is not set";
    std::vector<uint8_t> data = diskfile::Read(Widen(std::string(dir ? dir : "") + "\\" + name + ".mp3"));
    EXPECT_FALSE(data.empty()) << name;
    return data;
}

// The "AMP" header with its two skips, in samples, before the frames.
inline std::vector<uint8_t> WithHeader (const std::vector<uint8_t> & frames, uint32_t lead, uint32_t trail) {
    std::vector<uint8_t> data = { 'A', 'M', 'P' };
    for (uint32_t value : { lead, trail })
        for (unsigned i = 0; i < 4; ++i)
            data.push_back((uint8_t)(value >> (8 * i)));
    data.insert(data.end(), frames.begin(), frames.end());
    return data;
}

// The frames repeated until the data holds at least bytes.
inline std::vector<uint8_t> Repeated (const std::vector<uint8_t> & frames, size_t bytes) {
    std::vector<uint8_t> data;
    while (data.size() < bytes)
        data.insert(data.end(), frames.begin(), frames.end());
    return data;
}

// Sound files written for a test and read in by an open handle of the test's own, so
// that the sound system finds them ready (the file layer shares one read per file).
class CSoundFiles {
public:
    ~CSoundFiles () { Close(); }

    // A new disk file holding data; returns its path.
    std::wstring Disk (const std::vector<uint8_t> & data) {
        std::wstring path = diskfile::TempPath(L"snd");
        EXPECT_TRUE(diskfile::Write(path, data.data(), data.size()));
        m_diskPaths.push_back(path);
        Preload(path);
        return path;
    }
    // A file of the default archive (made on first use) under fileId; returns its path.
    std::wstring Archived (uint32_t fileId, const std::vector<uint8_t> & data) {
        if (!m_archive) {
            m_archivePath = diskfile::TempPath(L"sna");
            unsigned error = 0;
            m_archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_WRITE, &error, nullptr);
            EXPECT_TRUE(m_archive);
            FileSetDefaultArchive(m_archive);
        }
        HFile file = FileOpenById(fileId, FILE_OPEN_WRITE, nullptr);
        EXPECT_TRUE(file);
        EXPECT_TRUE(FileWrite(file, data.data(), (unsigned)data.size()));
        FileClose(file);
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(fileId, path);
        Preload(path);
        return path;
    }
    // Releases every file; the sound system must hold none by now.
    void Close () {
        for (auto & held : m_held) {
            FileUnlock(held.second.first, held.second.second);
            FileClose(held.second.first);
        }
        m_held.clear();
        if (m_archive) {
            FileCloseArchive(m_archive);
            m_archive = nullptr;
            diskfile::WaitClosed(m_archivePath.c_str());
            DeleteFileW(m_archivePath.c_str());
        }
        for (const std::wstring & path : m_diskPaths) {
            diskfile::WaitClosed(path.c_str());
            DeleteFileW(path.c_str());
        }
        m_diskPaths.clear();
    }

private:
    void Preload (const std::wstring & path) {
        HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        unsigned bytes = 0;
        const void * data = FileLock(file, &bytes);   // waits for the read
        m_held[path] = { file, data };
    }

    std::map<std::wstring, std::pair<HFile, const void *>> m_held;
    std::vector<std::wstring> m_diskPaths;
    std::wstring m_archivePath;
    HArchive m_archive = nullptr;
};

// A sound script file (a chunk container of type 8): the string table and the bytecode.
// cutText: bytes dropped from the end of the string table (a last name unended, or an
// odd byte count).
inline std::vector<uint8_t> ScriptFile (const std::vector<uint8_t> & code, const std::vector<std::wstring> & strings = {},
                                        unsigned cutText = 0) {
    HRiff riff = RiffCreate(8);
    if (!strings.empty()) {
        CByteArray * text = RiffChunkLockWrite(riff, 1);
        for (const std::wstring & s : strings) {
            for (wchar_t c : s) {
                text->Add((uint8_t)c);
                text->Add((uint8_t)(c >> 8));
            }
            text->Add(0);
            text->Add(0);
        }
        text->SetCount(text->Count() > cutText ? text->Count() - cutText : 0);
        RiffChunkUnlockWrite(riff, 1);
    }
    if (!code.empty()) {
        CByteArray * bytes = RiffChunkLockWrite(riff, 2);
        for (uint8_t b : code)
            bytes->Add(b);
        RiffChunkUnlockWrite(riff, 2);
    }
    CByteArray saved;
    RiffSave(riff, &saved);
    RiffClose(riff);
    return std::vector<uint8_t>(saved.Ptr(), saved.Ptr() + saved.Count());
}

inline bool HasLine (const std::vector<std::wstring> & lines, const std::wstring & line) {
    for (const std::wstring & l : lines)
        if (l == line)
            return true;
    return false;
}

// A category init file: a profile in UTF-16 with its mark.
inline std::wstring CategoryFile (const std::wstring & text) {
    std::wstring path = diskfile::TempPath(L"sct");
    std::wstring content = L"\xFEFF" + text;
    EXPECT_TRUE(diskfile::Write(path, content.data(), content.size() * sizeof(wchar_t)));
    return path;
}

//============================================================================
// The fixture: the double as the DirectSound device, the clock and memory driven here.
//============================================================================
class SoundTest : public ::testing::Test {
protected:
    CDeviceDouble device;
    CSoundFiles   files;

    void SetUp () override {
        s_clockMs = 0x7FFFF000;   // a wrap of the clock comes early in every test
        s_memoryMb = 4096;
        SndSetClockProc(Clock);
        SndSetMemoryProc(Memory);
        SndRegisterDevice(SND_DEVICE_DSOUND, &device);
        SndSetDeviceSetting(SND_DEVICE_DSOUND);
        SndDecodeSetSynchronousForTest(true);
    }
    void TearDown () override {
        SndShutdown();
        files.Close();
        SndRegisterDevice(SND_DEVICE_DSOUND, nullptr);
        SndRegisterDevice(SND_DEVICE_FMOD, nullptr);
        SndResetSettings();
        SndSetMasterVolume(1.0f);
        SndSetActive(true);
        SndSetClockProc(nullptr);
        SndSetMemoryProc(nullptr);
        SndSetDecodeLimit(0);
        SndLoadCategories(nullptr);
        SndDecodeSetSynchronousForTest(false);
    }

    // Categories from a profile text (empty: none, the fallback limits), then SndInit.
    void Start (const std::wstring & categories = L"") {
        if (categories.empty())
            SndLoadCategories(nullptr);
        else {
            std::wstring path = CategoryFile(categories);
            SndLoadCategories(path.c_str());
            diskfile::WaitClosed(path.c_str());
            DeleteFileW(path.c_str());
        }
        SndInit(1);
    }
    void Update (unsigned ms) {
        s_clockMs += ms;
        SndUpdate();
    }
    // Updates of stepMs until ms have passed.
    void Run (unsigned ms, unsigned stepMs = 20) {
        for (unsigned t = 0; t < ms; t += stepMs)
            Update(stepMs);
    }
};

} // namespace sndtest
