// Dependency lists: the content file (base id 4097) that names, for every content file,
// its current file id and the base ids of the files it needs. The file client loads one
// per run into the dependency table and expands requested base ids through it; the
// storing pipeline parses an old and a new version to find files that left the list.
//
// File layout (u32 little-endian): a format word 0, then records to the end of the
// file: file id, base id, the dependencies' base ids, a 0 word.
//
// Any thread; one lock guards the table.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

const uint32_t FILE_DEP_LIST_BASE_ID    = 4097;
const uint32_t FILE_DEP_LIST_OLD_BASE_ID = 4096;   // an older list format, never stored

// FileDepLoad and FileDepParse results.
enum EFileDepError {
    FILE_DEP_OK,
    FILE_DEP_ERROR_SHORT,          // shorter than 4 bytes, or a record cut before its two ids
    FILE_DEP_ERROR_FORMAT,         // the format word is not 0
    FILE_DEP_ERROR_FILE_ID,        // a file id is 0
    FILE_DEP_ERROR_BASE_ID,        // a base id is 0
    FILE_DEP_ERROR_UNENDED,        // a record lacks its ending 0
    FILE_DEP_ERROR_UNKNOWN_DEP,    // a dependency names a base id with no record
    FILE_DEP_ERROR_CYCLE,          // a file depends on itself through its dependencies
    FILE_DEP_ERROR_RESERVED_ID,    // an id with FILE_ID_RESERVED_BIT, or base id 4096
    FILE_DEP_ERRORS
};

struct FileDepPair {
    uint32_t fileId;
    uint32_t baseId;
};

struct FileDepSortState;

// Checks the whole list (every dependency known, no cycle, no id that cannot be
// requested as content; a base id's repeated records are logged and dropped, its first
// one kept) and only
// then replaces the table with it: a list that fails any check leaves the table empty,
// so that a list fetched again can be loaded. Returns FILE_DEP_OK or the error.
unsigned FileDepLoad (unsigned bytes, const void * data);
bool     FileDepIsLoaded ();
// Empties the table (file-client shutdown).
void     FileDepClear ();

// Replaces pairs (their file ids are ignored) by the expansion of their known base ids,
// in emission order: dependencies before the files that need them, a file's last listed
// dependency first, each base id once. Unknown base ids are dropped. withoutDeps: just
// the known base ids, in input order. *state is created on first use.
void FileDepSort (TArray<FileDepPair> * pairs, FileDepSortState ** state, bool withoutDeps);
void SortFileDependFree (FileDepSortState * state);
// Appends every record of the table.
void FileDepListAll (TArray<FileDepPair> * pairs);
// The file id the table gives a base id, or 0.
uint32_t FileDepGetFileId (uint32_t baseId);

// Parses a list without touching the table, appending one pair per record.
unsigned FileDepParse (unsigned bytes, const void * data, TArray<FileDepPair> * pairs);
// FileDepParse sorted by base id, then the sentinel {0xFFFFFFFF, 0xFFFFFFFF}; on an
// error nothing is appended.
unsigned FileDepParseSorted (unsigned bytes, const void * data, TArray<FileDepPair> * pairs);
