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

    // Whether a message seen by this object holds text.
    bool Saw (const std::wstring & text) {
        for (const std::wstring & line : Take())
            m_seen.push_back(line);
        for (const std::wstring & line : m_seen) {
            if (line.find(text) != std::wstring::npos)
                return true;
        }
        return false;
    }

private:
    CLogQueue *               m_queue;
    std::vector<std::wstring> m_seen;   // taken by Saw
};
