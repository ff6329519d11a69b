// The report writer's pieces, in the test process (no crash needed).
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "base/os/win32/exe/errdump/errdump_local.h"
#include "base/rtl/log.h"

namespace {

// Destroys the report also when an ASSERT returns early. Text() copies by the stored length, so a
// zero byte inside the text would show in a comparison.
struct ReportHolder {
    ErrReport * report = ErrReportCreate(0);
    ~ReportHolder () { ErrReportDestroy(report); }
    std::string Text () const { return std::string(report->text, report->length); }
};

} // namespace

TEST(ErrReport, LinesEndInCarriageReturnLineFeed) {
    ReportHolder r;
    ASSERT_NE(nullptr, r.report);
    ErrReportPrintf(r.report, "%s: %s\r\n", "Assertion", "a\nb");
    // A line feed is kept only after a carriage return; a bare one becomes a space. Of these 13
    // bytes the first and last are bare, giving " start" and "kept ", while the pair in the middle
    // stays.
    ErrReportAppend(r.report, "\nstart\r\nkept\n", 13);
    // The pair is split over two calls, so the line feed that opens the next call has to be judged
    // by the last character already in the report.
    ErrReportPrintf(r.report, "\r");
    ErrReportPrintf(r.report, "\nafter a split pair\r\n");
    EXPECT_EQ("Assertion: a b\r\n start\r\nkept \r\nafter a split pair\r\n", r.Text());

    // Each byte gives one character: 0x01, 0x7F and 0xFF turn into dots, the tilde and the space
    // stay.
    ErrReportAppendBytes(r.report, "ok\x01\x7F~ \xFF", 7);
    EXPECT_EQ("ok..~ .", r.Text().substr(r.Text().size() - 7));
}

TEST(ErrReport, TextIsCutAtItsLimit) {
    ReportHolder r;
    std::string line(1000, 'x');
    line += "\r\n";
    // Each line is 1002 bytes. The loop relies on the last one being cut to fit: if it were
    // refused whole, the length could stay short of the limit for good.
    while (r.report->length < ERR_REPORT_TEXT_BYTES)
        ErrReportPrintf(r.report, "%s", line.c_str());
    EXPECT_EQ(ERR_REPORT_TEXT_BYTES, r.report->length);
    // The terminator lies just past the limit, so the buffer has to hold one byte more than
    // ERR_REPORT_TEXT_BYTES.
    EXPECT_EQ(0, r.report->text[ERR_REPORT_TEXT_BYTES]);
    ErrReportAppend(r.report, "more", 4);
    ErrReportPrintf(r.report, "more");
    EXPECT_EQ(ERR_REPORT_TEXT_BYTES, r.report->length);
    // A dump line that would pass the end is left out whole.
    r.report->length = ERR_REPORT_TEXT_BYTES - 10;
    ErrReportAppendBytes(r.report, "0123456789abcdef", 16);
    EXPECT_EQ(ERR_REPORT_TEXT_BYTES - 10, r.report->length);
}

TEST(ErrReport, ThirtyTwoBitRegisters) {
    ErrRegisters regs = {};
    regs.wide = false;
    regs.ax = 0x11111111; regs.bx = 0x22222222; regs.cx = 0x33333333; regs.dx = 0x44444444;
    regs.si = 0x55555555; regs.di = 0x66666666; regs.ip = 0x00401000; regs.sp = 0x0012FF00; regs.bp = 0x0012FF40;
    regs.cs = 0x1B; regs.ss = 0x23; regs.ds = 0x23; regs.es = 0x23; regs.fs = 0x3B; regs.gs = 0; regs.flags = 0x246;
    ReportHolder r;
    ErrAppendRegisters(r.report, L"W9xWorker", (const void *)0x1A4, regs);
    EXPECT_EQ("*--> W9xWorkerThread 0x1a4 <--*\r\n"
              "eax=11111111 ebx=22222222 ecx=33333333 edx=44444444 esi=55555555 edi=66666666\r\n"
              "eip=00401000 esp=0012ff00 ebp=0012ff40\r\n"
              "cs=001b ss=0023 ds=0023 es=0023 fs=003b gs=0000 efl=00000246\r\n\r\n", r.Text());
}

namespace {

// Registers that point at a readable block and at nothing.
__attribute__((noinline)) void CaptureWith (CONTEXT * context, const void * good, const void * bad) {
    // Has to come first: it fills the whole context and would overwrite the registers set below.
    // The instruction and stack pointers keep their captured values.
    RtlCaptureContext(context);
#if defined(_WIN64)
    context->Rax = (DWORD64)good;
    context->Rbx = (DWORD64)bad;
    context->Rcx = context->Rdx = context->Rsi = context->Rdi = (DWORD64)bad;
#else
    context->Eax = (DWORD)good;
    context->Ebx = context->Ecx = context->Edx = context->Esi = context->Edi = (DWORD)bad;
#endif
}

} // namespace

TEST(ErrReport, ThreadSectionSkipsUnreadableMemory) {
    static uint8_t s_block[256];
    for (unsigned i = 0; i < sizeof(s_block); ++i)
        s_block[i] = (uint8_t)i;
    CONTEXT context;
    // The good address is 128 bytes into the block, so the 16-byte rows from -32 to +32, bytes 96
    // to 175, lie inside it; 0x10 is in the lowest page, which Windows leaves unmapped.
    CaptureWith(&context, s_block + 128, (const void *)0x10);
    ErrStackWalker walker;
    ErrStackWalkerInit(&walker);    // quiet in the suite: no trace frames
    ReportHolder r;
    ErrWriteThreadState(r.report, &walker, L"", GetCurrentThread(), context, true, nullptr);
    ErrStackWalkerCleanup(&walker);
    std::string text = r.Text();

    // Five lines around the readable one, none for the others.
    const char * reg = sizeof(void *) == 8 ? "rax" : "eax";
    for (const char * offset : { "-32 ", "-16 ", " +0 ", "+16 ", "+32 " })
        EXPECT_NE(std::string::npos, text.find(std::string(reg) + offset)) << offset;
    // s_block[i] is i, so the row at +0 starts with bytes 80 81 82 83, which read as a
    // little-endian 32-bit word give 83828180.
    EXPECT_NE(std::string::npos, text.find("83828180 87868584 8b8a8988 8f8e8d8c"));
    EXPECT_EQ(std::string::npos, text.find(sizeof(void *) == 8 ? "rbx" "-32" : "ebx-32"));
    EXPECT_EQ(std::string::npos, text.find(sizeof(void *) == 8 ? "rdi +0" : "edi +0"));
    // The dumps end, and the code, trace and stack sections follow, each closed by a blank line.
    size_t code = text.find("\r\n\r\n*--> Code <--*\r\n");
    size_t trace = text.find("\r\n\r\n*--> Trace <--*\r\n");
    size_t stack = text.find("\r\n\r\n*--> Stack <--*\r\n");
    EXPECT_NE(std::string::npos, code);
    EXPECT_LT(code, trace);
    EXPECT_LT(trace, stack);
    EXPECT_EQ("\r\n\r\n", text.substr(text.size() - 4));
}

TEST(ErrReport, ErrorLogsDropRecentRepeats) {
    CLogQueue * keep = LogQueueCreate(0);       // messages are kept while a queue lives
    for (const char * text : { "first", "second", "first", "third", "fourth", "fifth", "first" })
        LogMsg(2, "report-log %s", text);
    ReportHolder r;
    ErrReportAppendErrorLogs(r.report);
    LogQueueDestroy(keep);
    std::string text = r.Text();
    EXPECT_EQ(0u, text.find("*--> Error Logs <--*\r\n"));
    // Seven messages go in and six come out: the second "first" has only one other message since
    // its twin and is dropped, the last has four others in between and is kept.
    std::string expect = "(2) report-log first\r\n(2) report-log second\r\n(2) report-log third\r\n"
        "(2) report-log fourth\r\n(2) report-log fifth\r\n(2) report-log first\r\n";
    EXPECT_NE(std::string::npos, text.find(expect)) << text;
}
