// Every corpus and crafted file decodes like the reference decoder.
#include <gtest/gtest.h>
#include <cstring>
#include "engine/sound/mp3/mp3.h"
#include "corpus.h"

// Decodes each corpus file through one reused stream and compares it with its reference samples:
// counts must match, no sample may be off by more than 1.0, and the rms difference may reach 0.35.
// An empty corpus or file fails rather than passing unchecked.
TEST(Mp3Corpus, MatchesReference) {
    Mp3Startup();
    const std::vector<corpus::Entry> entries = corpus::List();
    ASSERT_FALSE(entries.empty()) << "no corpus at '" << corpus::Folder() << "'";
    static Mp3Stream s_stream;
    for (const corpus::Entry & e : entries) {
        const corpus::Bytes data = corpus::Mp3(e);
        ASSERT_FALSE(data.empty()) << e.name;
        const std::vector<int16_t> got = corpus::DecodeAll(&s_stream, data);
        const std::vector<float> want = corpus::Reference(e);
        const corpus::Difference d = corpus::Compare(got, want);
        EXPECT_EQ(got.size(), want.size()) << e.name;
        EXPECT_LE(d.maxAbs, 1.0) << e.name << " at sample " << d.worstAt;
        EXPECT_LE(d.rms, 0.35) << e.name;
    }
}
