// The communication client: text posted to the chat and the texts it caches for the
// chat lines. Least form: a post goes straight to the chat log as the frame message
// would carry it, and there is nothing cached to free.
#pragma once
#include <cstdint>

const uint32_t COMM_CHANNEL_GLOBAL = 2;
const uint32_t COMM_CHANNEL_SYSTEM = 10;

void CommCliPostText (uint32_t channel, const wchar_t codedText[]);
void CommCliFreeCachedTexts ();
