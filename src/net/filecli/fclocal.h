// What the file client's parts call of each other: the server side (fcsrv) and the
// storing pipeline (fcarchive) report to the file client (fcapi) through these.
#pragma once
#include <cstdint>

// From the server side, with its lock released. Ids 0, 0, 0: the current server was lost.
// report: the server side's count of its reports, taken under its lock when the server
// became current or was lost. Reports made on different threads may arrive out of that
// order: one older than a report already taken is stale and dropped.
void FileCliSetServerInfo (unsigned report, uint32_t programFileId, uint32_t depListFileId, uint32_t third);
// A complete file (data from MemAlloc, owned here from now on); false when unwanted.
bool FileCliFileReceived (uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t transferBytes, void * data);
// The server dropped the requests sent after fileId (type 15).
void FileCliRequeueAfter (uint32_t fileId);
// The current server kept quiet for its busy time-out (the server lock released): true
// when it stays, having passed over files it will not send (those are dropped); false
// when it is to be lost (files that a second server in a row kept quiet on are dropped
// first).
bool FileCliServerQuiet ();

// From the storing pipeline.
void     FileCliRetryFile (uint32_t fileId, uint32_t baseId);
// A stored dependency list; its load error or 0.
unsigned FileCliLoadDependencyFile (uint32_t fileId, unsigned bytes, const void * data);
void     FileCliRefresh (bool finished);
