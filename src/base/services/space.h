// The space pool: a process-wide cache of large scratch buffers. Modules that keep
// needing temporary memory of similar sizes (terrain geometry, device uploads, map
// data) take blocks here and give them back instead of going to the heap each time.
// Released blocks of up to SPACE_POOL_MAX_BYTES stay allocated for reuse; larger ones
// are freed. Blocks are never split or joined. Any thread.
#pragma once

const unsigned SPACE_POOL_MAX_BYTES = 65536;

// A block of at least bytes (> 0); a reused block may be larger. zeroFill clears the
// bytes asked for.
void * SpaceAlloc (unsigned bytes, bool zeroFill);
// Gives back a block from SpaceAlloc. Every block must be given back before exit.
void   SpaceFree (void * block);
