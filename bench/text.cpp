// Text decoding: a screen of 200 cached coded strings (two numbers, a nested string and
// fix-ups) against plain std::wstring placeholder replacement of the same texts; and
// reading packed string records against memcpy of the same bytes.
//   tools/winerun build/win64/bench/bench_text.exe
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/textint.h"
#include "benchtime.h"

namespace {

const unsigned SCREEN = 200;
const wchar_t s_template[] = L"[an] %str1% costs %num1% gold and %num2% silver";
const wchar_t s_noun[] = L"apple";

// Builds one uncompressed record: a 6-byte header whose first two bytes hold the whole record's
// size, low byte first, then two bytes per character. "apple" gives 6 + 2 * 5 = 16, so the record
// starts 10 00 in hex.
std::vector<uint8_t> PlainRecord (const std::wstring & text) {
    std::vector<uint8_t> record = { (uint8_t)(6 + 2 * text.size()), (uint8_t)((6 + 2 * text.size()) >> 8), 0, 0, 16, 0 };
    for (wchar_t ch : text) {
        record.push_back((uint8_t)ch);
        record.push_back((uint8_t)(ch >> 8));
    }
    return record;
}

// Replaces the first match only, and leaves the text alone when the name is absent.
void Replace (std::wstring & text, const wchar_t name[], const std::wstring & value) {
    size_t at = text.find(name);
    if (at != std::wstring::npos)
        text.replace(at, wcslen(name), value);
}

std::wstring Grouped (unsigned number) {
    std::wstring digits = std::to_wstring(number), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains, except before the first
        // digit: 201587 becomes 201,587.
        if (i && (digits.size() - i) % 3 == 0)
            out += L',';
        out += digits[i];
    }
    return out;
}

// Running total of decoded characters; a nonzero value also tells main that the strings have
// arrived.
size_t s_chars;
void Count (void *, const wchar_t text[]) {
    s_chars += wcslen(text);
}

} // namespace

int main () {
    PropContext * context = PropContextCreate(0);
    PropContextSet(context);

    // One string file of 16 strings: 1 the template, 2 the noun.
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // Passing 0 makes Windows create the file as well as name it, so it is overwritten below and
    // deleted at the end.
    GetTempFileNameW(dir, L"txb", 0, path);
    std::vector<uint8_t> file;
    // A string's id is its position in the file, so the unused ids still need their empty records.
    for (unsigned i = 0; i < 16; ++i) {
        std::vector<uint8_t> record = PlainRecord(i == 1 ? s_template : i == 2 ? s_noun : L"");
        file.insert(file.end(), record.begin(), record.end());
    }
    HANDLE handle = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(handle, file.data(), (DWORD)file.size(), &written, nullptr);
    CloseHandle(handle);
    TextSetDownloadFunc(nullptr, 16);
    const wchar_t * table[] = { path };
    TextSetLanguageFiles(0, 1, table);
    // Decodes until the callback reports some text, giving up after 2000 rounds, so that loading
    // stays out of the timings.
    for (unsigned i = 0; i < 2000 && !s_chars; ++i) {
        TextDecode(TextEncode(1, 10, TextFromId(2), 1, 5u, 2, 7u, 0), Count, nullptr);
        TextUpdate(32);
        Sleep(1);
    }
    TextRecycleBuffers();

    std::vector<std::vector<wchar_t>> coded;
    for (unsigned i = 0; i < SCREEN; ++i) {
        const CodedString * words = TextEncode(1, 10, TextFromId(2), 1, i * 37u, 2, i * 1013u, 0);
        // Copied with its terminator before the buffers are recycled, since TextDecode gets no
        // length.
        coded.emplace_back(words, words + StrLen(words) + 1);
        TextRecycleBuffers();
    }
    size_t oursChars = 0, plainChars = 0;
    double ours = BenchTime([&] {
        // Reset on every pass, so the printed count covers one screen however often the pass runs.
        s_chars = 0;
        for (const std::vector<wchar_t> & words : coded)
            TextDecode(words.data(), Count, nullptr);
        oursChars = s_chars;
    });
    double plain = BenchTime([&] {
        plainChars = 0;
        for (unsigned i = 0; i < SCREEN; ++i) {
            std::wstring text = s_template;
            Replace(text, L"[an] ", L"an ");
            Replace(text, L"%str1%", s_noun);
            Replace(text, L"%num1%", Grouped(i * 37u));
            Replace(text, L"%num2%", Grouped(i * 1013u));
            plainChars += text.size();
        }
    });
    printf("screen of %u strings: decode %.1f us, std::wstring replacement %.1f us, ratio %.1f (chars %zu vs %zu)\n",
        SCREEN, ours * 1e6, plain * 1e6, ours / plain, oursChars, plainChars);

    // Packed records: 7-bit codes of 4000 characters.
    std::vector<uint8_t> record = { 0, 0, 0x60, 0, 7, 0 };
    unsigned bits = 0;
    uint64_t acc = 0;
    for (unsigned i = 0; i < 4000; ++i) {
        // New codes enter above the bits still waiting. Codes 32 and 33 make 0x10A0: byte A0 goes
        // out and 0x10 stays as the low 6 bits of the next byte.
        acc |= (uint64_t)(32 + i % 90) << bits;
        for (bits += 7; bits >= 8; bits -= 8, acc >>= 8)
            record.push_back((uint8_t)acc);
    }
    // 4000 codes of 7 bits fill exactly 3500 bytes, so this adds a zero byte and the record is
    // 3507 bytes long.
    record.push_back((uint8_t)acc);
    // The size is known only now, so it replaces the zeros put in the header.
    record[0] = (uint8_t)record.size();
    record[1] = (uint8_t)(record.size() >> 8);
    std::vector<uint8_t> copy(record.size());
    size_t unpacked = 0;
    double read = BenchTime([&] { unpacked = StrLen(TextDecodeRecord(record.data(), (unsigned)record.size(), 0)); });
    double memcpyTime = BenchTime([&] { memcpy(copy.data(), record.data(), record.size()); });
    printf("packed record of %zu bytes (%zu characters): read %.2f us, memcpy %.3f us, ratio %.0f\n",
        record.size(), unpacked, read * 1e6, memcpyTime * 1e6, read / memcpyTime);

    // Unset first, so the current context is never a destroyed one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
    DeleteFileW(path);
    return 0;
}
