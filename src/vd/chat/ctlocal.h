// What the chat's files share. Not for other modules.
#pragma once
#include "vd/chat/chat.h"

void ChatLogCreate ();        // with its event handler; nothing when it exists
void ChatLogDestroy ();
void ChatEditClear ();        // partners, history and cursor go
bool ChatEditIsTracking ();
void ChatEditFragmentsReset ();
