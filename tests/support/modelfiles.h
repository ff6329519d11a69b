// The model files of the realm's model writer (tests/realm/modelwriter.py), written once
// per build into the folder that VD_MODEL_FILES names, with the writer's manifest of
// what each file holds. Header only, for test and bench programs.
#pragma once
#include <windows.h>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "diskfile.h"

namespace modelfiles {

// The writer's folder with a trailing backslash ("" when the variable is unset).
inline std::wstring Folder () {
    wchar_t dir[MAX_PATH] = L"";
    if (!GetEnvironmentVariableW(L"VD_MODEL_FILES", dir, MAX_PATH))
        return L"";
    return std::wstring(dir) + L"\\";
}

// For programs run by hand (the benchmarks): the variable's folder, else the fixture's
// folder beside the program's ("..\modelfiles\" from build/win64/bench).
inline std::wstring FolderBesideProgram () {
    std::wstring folder = Folder();
    if (!folder.empty())
        return folder;
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"..\\modelfiles\\";
}

inline std::wstring Path (const std::wstring & name) {
    return Folder() + name;
}

inline std::vector<uint8_t> Read (const std::wstring & name) {
    return diskfile::Read(Path(name));
}

// Manifest lines "file <tab> key <tab> values": every line's values by file and key, in
// file order.
class CManifest {
public:
    CManifest () {
        std::vector<uint8_t> text = Read(L"manifest.txt");
        std::istringstream lines(std::string(text.begin(), text.end()));
        std::string line;
        while (std::getline(lines, line)) {
            const size_t a = line.find('\t'), b = line.find('\t', a + 1);
            if (a == std::string::npos || b == std::string::npos)
                continue;
            std::istringstream words(line.substr(b + 1));
            std::vector<std::string> values;
            std::string word;
            while (words >> word)
                values.push_back(word);
            const std::string file = line.substr(0, a);
            if (m_files.empty() || m_files.back() != file) {
                bool seen = false;
                for (const std::string & f : m_files)
                    seen |= f == file;
                if (!seen)
                    m_files.push_back(file);
            }
            m_facts[{ file, line.substr(a + 1, b - a - 1) }].push_back(values);
        }
    }

    bool Empty () const { return m_facts.empty(); }
    const std::vector<std::string> & Files () const { return m_files; }
    // Every line of a file and key (none when absent).
    const std::vector<std::vector<std::string>> & Lines (const std::string & file, const std::string & key) const {
        static const std::vector<std::vector<std::string>> s_none;
        auto found = m_facts.find({ file, key });
        return found == m_facts.end() ? s_none : found->second;
    }
    // The first line's value at index as a number (-1 when absent); "0x" is hexadecimal.
    long long Number (const std::string & file, const std::string & key, size_t index = 0) const {
        const auto & lines = Lines(file, key);
        if (lines.empty() || lines[0].size() <= index)
            return -1;
        return std::stoll(lines[0][index], nullptr, 0);
    }
    // "name=value" pairs of a line.
    long long Count (const std::string & file, const std::string & name) const {
        for (const std::string & pair : Lines(file, "counts").empty() ? std::vector<std::string>()
                                                                         : Lines(file, "counts")[0]) {
            if (pair.compare(0, name.size() + 1, name + "=") == 0)
                return std::stoll(pair.substr(name.size() + 1));
        }
        return -1;
    }

private:
    std::map<std::pair<std::string, std::string>, std::vector<std::vector<std::string>>> m_facts;
    std::vector<std::string> m_files;
};

} // namespace modelfiles
