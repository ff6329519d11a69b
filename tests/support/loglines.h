// The messages logged while a CLogLines lives, each as "severity:text", for tests that
// check what a module reports. Header only, for test programs.
#pragma once

#include <string>
#include <vector>
#include "base/rtl/log.h"

class CLogLines {
public:
    CLogLines () : m_queue(LogQueueCreate(0)) {}
    ~CLogLines () { LogQueueDestroy(m_queue); }
    CLogLines (const CLogLines &) = delete;
    CLogLines & operator= (const CLogLines &) = delete;

    // The messages since the last call.
    std::vector<std::wstring> Take () {
        std::vector<std::wstring> lines;
        int severity;
        while (const wchar_t * text = LogQueueGetNext(m_queue, &severity))
            lines.push_back(std::to_wstring(severity) + L":" + text);
        return lines;
    }

private:
    CLogQueue * m_queue;
};
