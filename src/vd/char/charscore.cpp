// The observer focus, the match score and player links.
//
// The observer orders the teams of an observed match by how much happens near the
// focus (an agent or a map marker), every 5 seconds while there is a focus. The score
// is a table of columns by time slice whose words the server sends ahead (message 192)
// and then places (194 a whole table, 195 one slice); words that do not fit the table
// the message names exactly are the server's fault and change nothing. Player links
// keep, per player row, the players linked to it; row 0 lists the unlinked ones.
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include <cstring>
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"

namespace {

// Set whenever Update schedules its next run, and required by Fire before it runs Update again.
const uint32_t OBSERVER_DUE       = 0x1;
const uint32_t OBSERVER_PERIOD_MS = 5000;
// The distances are squared, so Update can compare dx * dx + dy * dy without taking a root.
const float    NEAR_SQUARED       = 1250.0f * 1250.0f;
const float    MID_SQUARED        = 2000.0f * 2000.0f;
// One focused agent counts as much as a hundred near ones, so its team normally leads the order.
const float    FOCUS_WEIGHT       = 100.0f;
const uint32_t OBSERVED_FLAGS     = 0x08 | 0x10 | 0x40;
const unsigned SCORE_TRIPLE_WORDS = 3;
// Words kept for the score before a 194 or 195 takes them: a full table's worth.
const unsigned SCORE_DATA_MAX     = SCORE_TRIPLE_WORDS * CHAR_SCORE_COLUMNS * CHAR_SCORE_SLICES_MAX;

CharCliContext * Ctx () {
    return CharCliGetContext();
}

//============================================================================
// Observer
//============================================================================
void AddTeam (TArray<CharCliTeamWeight> * weights, uint32_t token) {
    for (unsigned i = 0; i < weights->Count(); ++i) {
        if ((*weights)[i].teamToken == token)
            return;
        if ((*weights)[i].teamToken > token) {
            weights->Insert(CharCliTeamWeight { 0.0f, token }, i);
            return;
        }
    }
    weights->Add(CharCliTeamWeight { 0.0f, token });
}

CharCliTeamWeight * FindTeam (TArray<CharCliTeamWeight> * weights, uint32_t token) {
    for (unsigned i = 0; i < weights->Count(); ++i) {
        if ((*weights)[i].teamToken == token)
            return &(*weights)[i];
    }
    return nullptr;
}

// A valid observed agent comes before the marker. Marker 0 means none, and the index is tested
// against the table as it is now, not as it was when the message came.
bool FocusPoint (const CharCliObserver & observer, MathVec2 * focus) {
    if (observer.m_observedAgent && AgentIsValid(observer.m_observedAgent)) {
        AgentGetPosition2d(focus, observer.m_observedAgent);
        return true;
    }
    const TArray<CharCliMarker> & markers = Ctx()->markers;
    if (observer.m_observedMarker && observer.m_observedMarker < markers.Count()) {
        *focus = MathVec2 { markers[observer.m_observedMarker].x, markers[observer.m_observedMarker].y };
        return true;
    }
    return false;
}

// Any one of the three flag bits is enough, and characters of the player class count without them.
bool IsObserved (const CharCliCharacter & character) {
    return (character.m_flags & OBSERVED_FLAGS) || (character.m_class & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
}

// Sends the tokens in the order the array has at that moment: by weight from within Update, by
// token from CharCliObservedPartiesRefresh. The token list is a local and ends with this call.
void PostTeams (const TArray<CharCliTeamWeight> & weights) {
    TArray<uint32_t> tokens(32);
    for (unsigned i = 0; i < weights.Count(); ++i)
        tokens.Add(weights[i].teamToken);
    CharCliObserverTeams teams = { tokens.Count(), tokens.Ptr() };
    CharCliPost(CHAR_UI_MSG_OBSERVER_TEAMS, &teams);
}

// Adds the teams of all valid players, weighs each team by its characters around the focus, posts
// the teams heaviest first and schedules the next run. The team list lasts from one run to the
// next, so a team whose characters are gone stays in it with weight 0.
void Update (CharCliObserver * observer) {
    CharCliContext * context = Ctx();
    TArray<CharCliTeamWeight> & weights = observer->m_teamWeights;
    for (unsigned i = 0; i < context->players.Count(); ++i) {
        const uint32_t agent = context->players[i].agent;
        if (agent && AgentIsValid(agent))
            AddTeam(&weights, AgentGetTeamToken(agent));
    }
    MathVec2 focus;
    // Without a focus nothing is scheduled, so the periodic runs end here until an observe message
    // or CharCliObserverUpdate finds a focus again. The teams added above stay in the list.
    if (!FocusPoint(*observer, &focus))
        return;
    for (unsigned i = 0; i < weights.Count(); ++i)
        weights[i].weight = 0.0f;
    const uint32_t manualTarget = AvGetManualTarget();
    for (CharCliCharacter * c = context->charList.Head(); c; c = context->charList.Next(c)) {
        if (!IsObserved(*c) || !AgentIsValid(c->m_agent))
            continue;
        CharCliTeamWeight * team = FindTeam(&weights, AgentGetTeamToken(c->m_agent));
        // Characters whose team has no entry from the player table are not counted.
        if (!team)
            continue;
        MathVec2 position;
        AgentGetPosition2d(&position, c->m_agent);
        const float dx = position.x - focus.x;
        const float dy = position.y - focus.y;
        const float d2 = dx * dx + dy * dy;
        // The observed agent and the manual target get the full weight at any distance. A team
        // with the observed agent, one character at distance 1000 and one at 3000 weighs 100 + 1 +
        // 0.25 = 101.25, and a team with two characters at 1500 weighs 0.5 + 0.5 = 1.
        if (c->m_agent == observer->m_observedAgent || c->m_agent == manualTarget)
            team->weight += FOCUS_WEIGHT;
        else if (d2 <= NEAR_SQUARED)
            team->weight += 1.0f;
        else if (d2 <= MID_SQUARED)
            team->weight += 0.5f;
        else
            team->weight += 0.25f;
    }
    // The list is in token order here, and a stable sort keeps that order among equal weights, so
    // tied teams do not change places from run to run.
    std::stable_sort(weights.Ptr(), weights.Ptr() + weights.Count(),
        [] (const CharCliTeamWeight & a, const CharCliTeamWeight & b) { return a.weight > b.weight; });
    PostTeams(weights);
    // Back to token order, which AddTeam needs in the next run. Tokens are unique, so a plain sort
    // is enough.
    std::sort(weights.Ptr(), weights.Ptr() + weights.Count(),
        [] (const CharCliTeamWeight & a, const CharCliTeamWeight & b) { return a.teamToken < b.teamToken; });
    observer->m_timerFlags |= OBSERVER_DUE;
    // The due time is kept beside the timer's own target so that Fire can tell this schedule from
    // a different one.
    observer->m_dueTime = AgentGetSyncTime() + OBSERVER_PERIOD_MS;
    observer->SetTargetMs(observer->m_dueTime);
}

void ObserveAgent (uint32_t agent, uint32_t flag) {
    CharCliObserver & observer = Ctx()->observer;
    // Setting one kind of focus clears the other, here and in ObserveMarker, so FocusPoint never
    // has to choose between an old and a new focus.
    observer.m_observedAgent = agent;
    observer.m_observedMarker = 0;
    AvSetFocusAgent(agent);
    Update(&observer);
    if (flag)
        AvSetTarget(agent);
}

void ObserveMarker (uint32_t marker) {
    // Marker 0 passes on purpose: it clears the focus, and Update then schedules nothing.
    if (marker && marker >= Ctx()->markers.Count()) {
        LogMsg(2, "Observe marker message dropped: marker %u past the %u markers", marker, Ctx()->markers.Count());
        return;
    }
    CharCliObserver & observer = Ctx()->observer;
    observer.m_observedAgent = 0;
    observer.m_observedMarker = marker;
    AvSetFocusMarker(marker);
    Update(&observer);
    AvSetTarget(0);
}

//============================================================================
// Score
//============================================================================
unsigned BitCount (uint32_t bits) {
    unsigned count = 0;
    // Each step clears the lowest set bit: 1011, 1010, 1000, 0 makes three.
    for (; bits; bits &= bits - 1)
        ++count;
    return count;
}

// Whether the words sent ahead fill exactly what the message places; else logged, the
// words dropped.
bool ScoreDataFits (uint32_t messageId, uint64_t slices, uint32_t bits) {
    TArray<uint32_t> & data = Ctx()->scoreData;
    // Three words for each slice of each named column: 4 slices and bits 0x5 need 3 * 4 * 2 = 24.
    // The product is taken in 64 bits, so a large slice count cannot wrap round to a matching
    // number.
    const uint64_t need = SCORE_TRIPLE_WORDS * slices * BitCount(bits);
    if (need == data.Count())
        return true;
    LogMsg(2, "Score message %u dropped: %u words sent for %llu", messageId, data.Count(), (unsigned long long)need);
    // Words left behind would be counted towards the next score message and spoil that one too.
    data.Clear();
    return false;
}

// Grows the table up to the column asked for. The reference points into the table, so a later call
// that grows it again may leave it dangling.
CharCliScoreColumn & Column (CharCliScore * score, unsigned column) {
    if (score->entries.Count() <= column)
        score->entries.SetCount(column + 1);
    return score->entries[column];
}

void ScoreSet (uint32_t slices, uint32_t bits) {
    if (slices > CHAR_SCORE_SLICES_MAX) {
        LogMsg(2, "Score message 194 dropped: %u time slices", slices);
        Ctx()->scoreData.Clear();
        return;
    }
    if (!ScoreDataFits(194, slices, bits))
        return;
    CharCliScore & score = Ctx()->score;
    const uint32_t * words = Ctx()->scoreData.Ptr();
    // The message replaces the whole table, so a column it does not name ends up empty.
    for (unsigned i = 0; i < score.entries.Count(); ++i)
        score.entries[i].Clear();
    for (unsigned column = 0; column < CHAR_SCORE_COLUMNS; ++column) {
        if (!((bits >> column) & 1))
            continue;
        // The words are packed column by column in ascending bit order. With 4 slices and bits
        // 0x5, column 0 takes words 0 to 11 and column 2 takes 12 to 23. The pointer leads into
        // scoreData, which is why that is cleared only after the loop.
        Column(&score, column).Assign((const CharCliScoreSlice *)words, slices);
        words += SCORE_TRIPLE_WORDS * slices;
    }
    score.m_timeSliceCount = slices;
    Ctx()->scoreData.Clear();
    CharCliPost(CHAR_UI_MSG_SCORE_SET, nullptr);
}

void ScoreAddSlice (uint32_t slice, uint32_t bits) {
    CharCliScore & score = Ctx()->score;
    // Slices arrive strictly in order, so the only one accepted is the one right after the last.
    if (slice != score.m_timeSliceCount || slice >= CHAR_SCORE_SLICES_MAX) {
        LogMsg(2, "Score message 195 dropped: slice %u where %u was next", slice, score.m_timeSliceCount);
        Ctx()->scoreData.Clear();
        return;
    }
    if (!ScoreDataFits(195, 1, bits))
        return;
    const uint32_t * words = Ctx()->scoreData.Ptr();
    for (unsigned column = 0; column < CHAR_SCORE_COLUMNS; ++column) {
        if (!((bits >> column) & 1))
            continue;
        CharCliScoreColumn & entry = Column(&score, column);
        // A column that was not named for some slices is shorter than the others. Padding it keeps
        // index and time slice the same in every column: with 2 entries and slice 5, it grows to 6
        // and the last one is filled.
        while (entry.Count() <= slice)
            entry.Add(CharCliScoreSlice {});
        memcpy(entry[slice].words, words, sizeof(entry[slice].words));
        words += SCORE_TRIPLE_WORDS;
    }
    // Counted once for all columns, after they are filled, so the posted number includes the new
    // slice.
    ++score.m_timeSliceCount;
    Ctx()->scoreData.Clear();
    CharCliPost(CHAR_UI_MSG_SCORE_SLICE, &score.m_timeSliceCount);
}

void ScoreAppend (const CCharMsg & msg) {
    unsigned count;
    const uint32_t * words = (const uint32_t *)msg.Elems(2, &count);
    TArray<uint32_t> & data = Ctx()->scoreData;
    // Only this batch is dropped and the earlier words stay. The next 194 or 195 compares the
    // total with what it needs and discards the rest if they differ.
    if (data.Count() + count > SCORE_DATA_MAX) {
        LogMsg(2, "Score words dropped: more than %u sent ahead", SCORE_DATA_MAX);
        return;
    }
    data.AddRange(words, count);
}

//============================================================================
// Player links
//============================================================================
void RemoveFollower (CharCliFollowers * followers, uint32_t player) {
    TArray<uint32_t> & list = followers->players;
    for (unsigned i = 0; i < list.Count(); ++i) {
        if (list[i] == player) {
            // The last player fills the gap, so removal moves no others but does not keep the
            // list's order.
            list[i] = list.Last();
            list.Pop();
            return;
        }
    }
}

void SetLinkState (uint32_t player, uint32_t state) {
    CharCliPlayer * row = CharCliPlayerRow(player);
    if (!row)
        return;
    row->followers.player = player;
    row->followers.state = state;
    // Each player linked to this one is reported, since the state they share changed. The id
    // itself travels in the pointer argument, so a receiver must not dereference it.
    for (unsigned i = 0; i < row->followers.players.Count(); ++i)
        CharCliPost(CHAR_UI_MSG_PLAYER_LINK, (void *)(uintptr_t)row->followers.players[i]);
}

// Row 0 lists the players linked to nobody, so a player is in exactly one list once
// the server linked it.
void SetLink (uint32_t player, uint32_t leader) {
    if (!player) {
        LogMsg(2, "Player link message dropped: no player");
        return;
    }
    // Either row may grow the table: both are taken again once it stands.
    if (!CharCliPlayerRow(player) || !CharCliPlayerRow(leader))
        return;
    TArray<CharCliPlayer> & players = Ctx()->players;
    CharCliPlayer & row = players[player];
    // Repeating the present link posts nothing and adds no second entry to the leader's list.
    if (row.leader == leader)
        return;
    // The old list is found through row.leader, so the player has to leave it before the new
    // leader is stored.
    RemoveFollower(&players[row.leader].followers, player);
    row.leader = leader;
    players[leader].followers.players.Add(player);
    CharCliPost(CHAR_UI_MSG_PLAYER_LINK, (void *)(uintptr_t)player);
}

} // namespace

void CharCliObserver::Fire () {
    // Runs only when the timer's target is still the one Update set, so an expiry for any other
    // target is ignored.
    if ((m_timerFlags & OBSERVER_DUE) && GetTargetMs() == m_dueTime)
        Update(this);
}

void CharCliObserverUpdate () {
    Update(&Ctx()->observer);
}

void CharCliObservedPartiesRefresh () {
    PostTeams(Ctx()->observer.m_teamWeights);
}

uint32_t CharCliScoreEnum (unsigned * cursor) {
    const TArray<CharCliScoreColumn> & entries = Ctx()->score.entries;
    // Skips empty columns and leaves the cursor just past the one returned: with columns 0 and 2
    // filled, the first call gives 0 with the cursor at 1, the second gives 2 with the cursor at
    // 3.
    for (unsigned i = *cursor; i < entries.Count(); ++i) {
        if (entries[i].Count()) {
            *cursor = i + 1;
            return i;
        }
    }
    *cursor = entries.Count();
    return 0;
}

// Appends to out without clearing it. A column outside the table adds nothing, and one left out of
// the latest slices adds fewer words than CharCliScoreGetSliceCount says.
void CharCliScoreGetColumn (uint32_t column, unsigned word, TArray<uint32_t> * out) {
    ASSERT(word < SCORE_TRIPLE_WORDS);
    const TArray<CharCliScoreColumn> & entries = Ctx()->score.entries;
    if (column >= entries.Count())
        return;
    for (unsigned i = 0; i < entries[column].Count(); ++i)
        out->Add(entries[column][i].words[word]);
}

uint32_t CharCliScoreGetSliceCount () {
    return Ctx()->score.m_timeSliceCount;
}

// The score messages depend on order: one or more 192 collect the words, then a 194 or 195 uses
// them up, whether it is accepted or dropped.
void CharCliScoreMsg (const CCharMsg & msg) {
    switch (msg.Id()) {
        case 173: ObserveAgent(msg.U(1), msg.U(2)); break;
        case 174: ObserveMarker(msg.U(1)); break;
        case 177: SetLinkState(msg.U(1), msg.U(2)); break;
        case 178: SetLink(msg.U(1), msg.U(2)); break;
        case 192: ScoreAppend(msg); break;
        case 194: ScoreSet(msg.U(1), msg.U(2)); break;
        case 195: ScoreAddSlice(msg.U(1), msg.U(2)); break;
        default:
            ErrAssert("No valid case for switch variable 'msg.Id()'", __FILE__, __LINE__);
    }
}
