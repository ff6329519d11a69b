// The account folder's listener (see accountposts.h).
#include "accountposts.h"
#include <gtest/gtest.h>
#include "vd/account/accountcli.h"

namespace accountposts {

namespace {

// The account's announcements and the words of each payload (0: none).
const struct {
    uint32_t msg;
    unsigned words;
} s_payloads[] = {
    { ACCOUNT_UI_MSG_FEATURE, 3 },
    { ACCOUNT_UI_MSG_FLAG_CLEARED, 1 },
    { ACCOUNT_UI_MSG_UNLOCK_REMOVED, 1 },
    { ACCOUNT_UI_MSG_SKILL_LOCKED, 1 },
    { ACCOUNT_UI_MSG_FLAG_SET, 4 },
    { ACCOUNT_UI_MSG_FLAGS_REPLACED, 0 },
    { ACCOUNT_UI_MSG_UNLOCK, 0 },
    { ACCOUNT_UI_MSG_SKILL_UNLOCKED, 2 },
    { ACCOUNT_UI_MSG_SKILLS_REPLACED, 0 },
    { ACCOUNT_UI_MSG_TEXT, 0 },
    { ACCOUNT_UI_MSG_UNLOCKS_COMMITTED, 0 },
    { ACCOUNT_UI_MSG_PROMOTION_REMOVED, 1 },
    { ACCOUNT_UI_MSG_PROMOTION, 4 },
    { ACCOUNT_UI_MSG_PROMOTION_WARNING, 3 },
};

} // namespace

// One record for the whole process, made at the first call. The listener, Take and the tests reach
// it through this reference, so a test clears it before it counts posts.
std::vector<Post> & Posts () {
    static std::vector<Post> s_posts;
    return s_posts;
}

std::vector<Post> Take () {
    std::vector<Post> posts;
    // The swap leaves the shared record empty and hands its contents over without copying the
    // posts.
    posts.swap(Posts());
    return posts;
}

std::vector<Post> PostsOf (uint32_t msg) {
    std::vector<Post> out;
    for (const Post & post : Posts()) {
        if (post.msg == msg)
            out.push_back(post);
    }
    return out;
}

uint32_t ListenerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Messages below FRAME_MSG_EX are the frame system's own and are not recorded.
    if (hdr.msgId < FRAME_MSG_EX)
        return FrameDefProc(hdr, data, result);
    Post post = { hdr.msgId, {}, {}, {} };
    if (hdr.msgId == ACCOUNT_UI_MSG_UNLOCK) {
        const AccountMsgUnlock * unlock = (const AccountMsgUnlock *)data;
        // The texts are copied, since the post outlives this call; a null text becomes an empty
        // one.
        post.words = { unlock->unlock, unlock->fileId };
        post.name = unlock->name ? unlock->name : L"";
        post.description = unlock->description ? unlock->description : L"";
    }
    else if (hdr.msgId == ACCOUNT_UI_MSG_TEXT)
        post.name = (const wchar_t *)data;
    else {
        for (const auto & payload : s_payloads) {
            if (payload.msg != hdr.msgId)
                continue;
            // The count is in 32-bit words: 3 for a feature copies 12 bytes from data.
            if (payload.words)
                post.words.assign((const uint32_t *)data, (const uint32_t *)data + payload.words);
            else {
                // An unlock and a server text also have 0 in the table, but the branches above
                // take them before this check.
                EXPECT_EQ(nullptr, data) << std::hex << hdr.msgId;
            }
        }
    }
    Posts().push_back(post);
    return 0;
}

FrameId CreateListener () {
    const FrameId listener = FrameCreate(0, 0, 0, ListenerProc, nullptr, nullptr);
    // The table that decodes also subscribes, so one new row does both.
    for (const auto & payload : s_payloads)
        FrameSubscribeMsg(listener, payload.msg);
    return listener;
}

} // namespace accountposts
