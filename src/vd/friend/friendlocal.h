// The friend table behind friendcli.h: records by friend id with three indexes. Not for
// other modules.
#pragma once
#include "vd/friend/friendcli.h"

// Makes a record (the last freed id, else a new one), indexed and counted.
FriendRecord * FriendTableAdd (uint32_t category, uint32_t status, const uint8_t userId[16],
                   const wchar_t friendName[], const wchar_t characterName[]);
void           FriendTableRemove (FriendRecord * record);
FriendRecord * FriendTableGet (uint32_t friendId);        // null when absent
FriendRecord * FriendTableFindName (const wchar_t name[]);
FriendRecord * FriendTableFindCharacter (const wchar_t name[]);
FriendRecord * FriendTableFindGuid (const uint8_t userId[16]);
// Re-indexing changes: each keeps the counts and indexes in step.
void           FriendTableSetCategory (FriendRecord * record, uint32_t category);
void           FriendTableSetFriendName (FriendRecord * record, const wchar_t name[]);
void           FriendTableSetCharacterName (FriendRecord * record, const wchar_t name[]);
void           FriendTableSetUserId (FriendRecord * record, const uint8_t userId[16]);
unsigned       FriendTableCount (uint32_t category);
uint32_t       FriendTableNextId (uint32_t friendId);     // the next present id after, 0 none
void           FriendTableEmpty ();
uint32_t &     FriendTableOwnStatus ();
