// The account folder's listener: a frame procedure that records every announcement of
// the account client with its payload copied, for the unit and the realm tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "engine/frame/frame.h"

namespace accountposts {

// One announcement: the payload's words (an unlock's index and model file id), the
// unlock's texts or the server text.
struct Post {
    uint32_t              msg;
    std::vector<uint32_t> words;
    std::wstring          name;
    std::wstring          description;
};

// What the listener saw, oldest first.
std::vector<Post> & Posts ();
// The posts so far, emptying the record.
std::vector<Post>   Take ();
// The posts of one message id, in order.
std::vector<Post>   PostsOf (uint32_t msg);

uint32_t ListenerProc (const FrameMsgHdr & hdr, void * data, void * result);
// A listener frame subscribed to every account announcement.
FrameId  CreateListener ();

} // namespace accountposts
