// The template list's order: 3,000 templates in 30 folders (names with numbers, ties and
// leading zeros), each folder's entries sorted as the list sorts them (parent, folders,
// usable, unusable, each in natural order), against std::sort with wcscmp on the same
// names in the same run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>
#include "benchtime.h"
#include "vd/ui/game/templates/templateslocal.h"

// Fills 30 folders from a fixed-seed generator, then times two ways of sorting them. The generated
// lists stay untouched as the master copy, and both timed passes refill the same work lists from
// it before sorting. Each printed time therefore covers one pass over all the folders, copying
// included.
int main () {
    const unsigned FOLDERS = 30, PER_FOLDER = 100;
    std::vector<std::vector<TemplatesListItem>> folders(FOLDERS);
    uint32_t seed = 12345;
    // The shift drops the low bits, which repeat with very short periods in a generator modulo a
    // power of two and would show in the small remainders taken below.
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
    for (unsigned f = 0; f < FOLDERS; ++f) {
        folders[f].push_back({ 0, TEMPLATES_LIST_PARENT, L".." });
        for (unsigned i = 0; i < PER_FOLDER; ++i) {
            wchar_t name[64];
            const unsigned kind = next() % 4;
            if (kind == 0)
                swprintf(name, 64, L"Arena build %u", next() % 500);
            else if (kind == 1)
                swprintf(name, 64, L"b%03u tank", next() % 200);         // leading zeros
            else if (kind == 2)
                swprintf(name, 64, L"Team %u - %u", next() % 12, next() % 40);
            else
                swprintf(name, 64, L"Sub %u", next() % 30);
            const uint32_t group = kind == 3 ? TEMPLATES_LIST_FOLDER
                : next() % 5 ? TEMPLATES_LIST_USABLE : TEMPLATES_LIST_UNUSABLE;
            // Ids are unique, even for folders and odd for templates: f = 1, i = 4 gives 210 or
            // 211. The + 1 keeps them clear of the parent's 0.
            folders[f].push_back({ (f * PER_FOLDER + i + 1) * 2 + (group == TEMPLATES_LIST_FOLDER ? 0 : 1), group, name });
        }
    }
    std::vector<std::vector<TemplatesListItem>> work = folders;
    const double natural = BenchTime([&] {
        for (unsigned f = 0; f < FOLDERS; ++f) {
            // Without this refill, later passes would sort lists already in order. Its cost is in
            // both times, which pulls the ratio towards 1.
            work[f] = folders[f];
            // Stable, so entries that compare equal, such as repeated names within a group, keep
            // their generated order.
            std::stable_sort(work[f].begin(), work[f].end(), [] (const TemplatesListItem & a, const TemplatesListItem & b) {
                return TemplatesListCompare(a.group, a.name.c_str(), b.group, b.name.c_str()) < 0;
            });
        }
    });
    const double plain = BenchTime([&] {
        for (unsigned f = 0; f < FOLDERS; ++f) {
            work[f] = folders[f];
            // Groups are ignored here, so the parent entry is sorted by its name like the rest.
            std::sort(work[f].begin(), work[f].end(), [] (const TemplatesListItem & a, const TemplatesListItem & b) {
                return wcscmp(a.name.c_str(), b.name.c_str()) < 0;
            });
        }
    });
    printf("%u templates in %u folders\n", FOLDERS * PER_FOLDER, FOLDERS);
    printf("list order (groups, natural)  %8.1f us\n", natural * 1e6);
    printf("std::sort with wcscmp         %8.1f us\n", plain * 1e6);
    printf("ratio                         %8.2f\n", natural / plain);
    return 0;
}
