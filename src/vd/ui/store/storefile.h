// The store's pictures: content files the client may not hold yet. The first time a
// page wants one, the cache asks the download layer for it (one file at a time, high
// priority), then watches it until it has been read and tells every page with
// STORE_MSG_FILE_READY {file id}, once per file. A file is asked for and announced at
// most once until StoreFileShutdown (the store frame's end).
//
// Game thread only.
#pragma once
#include <cstdint>

// True when the file is ready; file id 0 is none (false). closeWhenReady: the archive
// handle goes once the file is ready.
bool StoreFileRequest (uint32_t fileId, bool closeWhenReady);
bool StoreFileIsReady (uint32_t fileId);
// Asks for the pictures of every row of a category (ConstStoreGetCategory) that the
// current region shows.
void StoreFilePrefetchCategory (uint32_t category);
void StoreFileShutdown ();
