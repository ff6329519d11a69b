// Frame text layout: lays out a screen of wrapped text (paragraphs of Latin words and
// of Japanese ideographs, measured only, as a control measures itself) with the frame
// text layout, against the font's measuring of the same lines alone (the lines the
// layout produced, each measured once). Prints microseconds per screen for both, the
// ratio, and the line counts (Latin and CJK).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "base/rtl/handle.h"
#include "benchtime.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frametext.h"

namespace {

uint32_t PlainProc (const FrameMsgHdr &, void *, void *) {
    return 0;
}

std::wstring Latin (unsigned words) {
    static const wchar_t * const s_words[] = { L"the", L"quick", L"brown", L"fox", L"jumps", L"over", L"a", L"lazy",
        L"dog,", L"while", L"seven", L"wizards", L"quietly", L"judge", L"boxing", L"matches." };
    std::wstring text;
    for (unsigned i = 0; i < words; ++i)
        text += std::wstring(s_words[(i * 7) % 16]) + L" ";
    return text;
}

std::wstring Cjk (unsigned chars) {
    static const wchar_t s_chars[] = L"\x65E5\x672C\x8A9E\x306E\x6587\x7AE0\x3092\x66F8\x304F\x3002\x300C\x4ECA\x65E5\x300D\x3001";
    std::wstring text;
    for (unsigned i = 0; i < chars; ++i)
        text += s_chars[(i * 5) % 15];
    return text;
}

} // namespace

int main () {
    FrameSetScreenSize(1920, 1080);
    FrameFontRegister(0, 0, 0, 0, 14, 14, 0, nullptr, nullptr);
    Frame * root = FrameRootCreate();
    const FrameId frame = FrameCreate(0, 0, 0, PlainProc, nullptr, nullptr);
    // A screen: 24 paragraphs of each kind in columns of 300 units.
    std::vector<std::wstring> paragraphs;
    for (unsigned p = 0; p < 24; ++p)
        paragraphs.push_back(p % 2 ? Cjk(180 + p * 3) : Latin(60 + p));
    const FrameRectF column = { 0, 0, 300, 1080 };

    TArray<FrameTextLine> lines;
    const double layout = BenchTime([&] {
        for (const std::wstring & text : paragraphs)
            FrameMeasureText(frame, text.c_str(), FRAME_TEXT_ALL, column, 0, 0, 0, nullptr);
    });
    unsigned latinLines = 0, cjkLines = 0;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        const unsigned before = lines.Count();
        FrameTextParams params = { FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &lines, nullptr };
        FrameMeasureText(frame, paragraphs[p].c_str(), FRAME_TEXT_ALL, column, 0, 0, 0, &params);
        (p % 2 ? cjkLines : latinLines) += lines.Count() - before;
    }

    HGrFont font = nullptr;
    float height = 0;
    FrameFontGet(0, &font, &height, nullptr);
    const double measure = BenchTime([&] {
        for (unsigned i = 0; i < lines.Count(); ++i) {
            float width;
            GrFontMeasureText(font, lines[i].text, lines[i].drawn, 1e9f, height, 0, nullptr, &width);
        }
    });
    HandleClose((HHandle)font);
    printf("text layout of a screen (%u Latin and %u CJK lines): %8.1f us, the font measuring the lines alone %8.1f us, "
        "ratio %.1f\n", latinLines, cjkLines, layout * 1e6, measure * 1e6, layout / measure);
    (void)root;
    FrameRootDestroy();
    FrameFontReset();
    return latinLines && cjkLines ? 0 : 1;
}
