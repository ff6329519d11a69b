// Item views: an item lying on the ground as an agent, with its model (a model file,
// dyed, or a composite item), a sparkle that marks it, its drop and pick-up sounds and
// its name label (grey while it is reserved for another character).
//
// An item that drops from a gadget or a character is announced before its view exists;
// its view then stays hidden until the source's drop plays the spawn (the spawn model
// carries the item, and a trigger of kind 20 reveals it when the sequence ends). A
// pick-up hides the item from picks and updates until the character's pick-up moment,
// which removes it.
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avchar.h"
#include "vd/agentview/avlocal.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/const/constitem.h"
#include "vd/item/itemcli.h"

using namespace IAgentView;

namespace {

// The item's two states use the flag bits that the base class leaves to its subclasses, so they
// mean this only on an item view.
const uint32_t ITEM_SHOWN             = AV_FLAG_SUBCLASS_A;
const uint32_t ITEM_PICKING_UP        = AV_FLAG_SUBCLASS_B;
const uint32_t ITEM_DATA_NO_NEAR_NAME = 0x8;
const uint32_t ITEM_DATA_NO_SPARKLE   = 0x2000;
const uint32_t FILE_SPARKLE           = 23098;
const uint32_t FILE_SPAWN             = 84584;
const uint32_t SEQ_IDLE               = 0x303E5306;
const uint32_t PLAY_IDLE              = 3;
const uint32_t KEY_SPAWN_CARRY        = 36543;
const uint32_t TRIGGER_REVEAL         = CHAR_TRIGGER_ITEM;
const uint32_t DYE_SLOT               = 1;
const uint32_t MASK_FOCUS_MAY_TAKE    = 0x1000000;
const uint32_t LABEL_GREY             = 0xFF808080;
const uint32_t NAME_OWN               = 0xFF;
const uint32_t NAME_OTHERS            = 0xFE;
const TextId   TEXT_SEPARATOR         = 2;
const TextId   TEXT_RESERVED_FOR      = 2502;
const float    HIT_RADIUS_SCALE       = 1.5f;
const float    HIT_HEIGHT_MIN         = 25;
const uint32_t CINEMATIC_TYPES[]      = { 6, 21 };
const uint32_t AGENT_DEF_CHAR         = 1;

// Drop and pick-up sounds by type byte; every other type has the defaults.
struct SoundRow {
    uint32_t types[4];
    unsigned count;
    uint32_t drop, pickUp;
};
const SoundRow SOUND_ROWS[] = {
    { { 0, 19 }, 2, 91602, 91603 },
    { { 2, 15, 16, 24 }, 4, 91612, 91613 },
    { { 4, 13, 27, 32 }, 4, 91617, 91618 },
    { { 5, 26 }, 2, 91626, 91627 },
    { { 7 }, 1, 91604, 91605 },
    { { 10 }, 1, 91619, 91620 },
    { { 20 }, 1, 91606, 91611 },
};
const uint32_t SOUND_DROP_DEFAULT    = 91607;
const uint32_t SOUND_PICK_UP_DEFAULT = 91614;

struct PickUp {
    AgentId item;
    AgentId character;
};

// Agents announced by ItemViewExpectSpawn whose view has not been built. The constructor takes its
// agent out of here and leaves the new view hidden.
TArray<AgentId> s_awaitingSpawn;
// One pair for each pick-up begun. The pair leaves when the character finishes or when the item's
// view is destroyed before that.
TArray<PickUp>  s_pickUps;

// Starts from the defaults, which stay if the item has no data or no row lists its type. Type 26,
// for example, gives 91626 for a drop and 91627 for a pick-up.
void ItemSound (uint32_t itemId, bool pickUp, uint32_t * fileId) {
    *fileId = pickUp ? SOUND_PICK_UP_DEFAULT : SOUND_DROP_DEFAULT;
    const ItemData * data = ItemCliGetData(itemId);
    if (!data)
        return;
    for (const SoundRow & row : SOUND_ROWS)
        for (unsigned i = 0; i < row.count; ++i)
            if (row.types[i] == data->type)
                *fileId = pickUp ? row.pickUp : row.drop;
}

void PlayItemSound (uint32_t itemId, bool pickUp, const MathVec3 & at, bool focus) {
    uint32_t fileId;
    ItemSound(itemId, pickUp, &fileId);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    AvSoundPlayFile(path, at, focus);
}

HModel CreateFromFile (uint32_t fileId, const MathVec3 & at) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return ModelCreate(path, at, MODEL_CREATE_NO_IMPOSTOR, nullptr);
}

// Nulls the handle after closing it, so it can be called again on the same field and the tests for
// a spawn or sparkle model stay true.
void CloseModel (HModel * model) {
    if (*model)
        HandleClose((HHandle)*model);
    *model = nullptr;
}

class CItemView : public CAgentView {
public:
    CItemView (AgentId agent, uint32_t itemId);
    ~CItemView () override;

    void GetRingStyle (uint32_t bright, AvRingStyle * style) override { AvGadgetRingStyle(bright, style); }
    void GetLabel (AvLabel * label, AvLabelExtra * extra) override;
    void Update (float seconds) override;
    bool HitTest (const MathVec3 & origin, const MathVec3 & direction, float * distance) override;
    bool Draw (bool culled, float seconds, TArray<HGrModel> * drawList) override;
    bool Match (uint32_t mask, float * score) override;
    void OnTrigger (CTrigger * trigger) override;

    void Reveal ();
    void LoadModel ();
    void RebuildModel ();
    void SetOwner (AgentId owner);
    void ApplyNearNameRule ();
    void StartSpawn (bool animate);
    void BeginPickUp (AgentId character);

    // The agent the item is reserved for, or 0. It may outlast that agent, so readers check it
    // with AgentIsValid.
    AgentId  m_owner = 0;
    uint32_t m_itemId;
    // Set only while the spawn animation runs. Draw then animates it in place of the item's model,
    // and OnTrigger ignores a reveal when it is null.
    HModel   m_spawn = nullptr;
    HModel   m_sparkle = nullptr;
    // The pending reveal of the spawn that runs: a later spawn releases it, so that it
    // cannot cut that spawn's animation short.
    TList<CTrigger> m_triggers;
};

CItemView::CItemView (AgentId agent, uint32_t itemId) : CAgentView(agent, AV_TYPE_ITEM), m_itemId(itemId) {
    m_triggers.SetLinkOffset(&CTrigger::ownerLink);
    // Comes before LoadModel, which returns early without data or a model and then leaves the
    // placeholder as the body.
    SetPlaceholderBody();
    LoadModel();
    bool awaited = false;
    // Takes out every entry for this agent, as it may have been announced more than once. An entry
    // left behind would hide a later view of the same agent.
    for (unsigned i = 0; i < s_awaitingSpawn.Count(); ) {
        if (s_awaitingSpawn[i] != agent) {
            ++i;
            continue;
        }
        s_awaitingSpawn[i] = s_awaitingSpawn.Last();
        s_awaitingSpawn.Pop();
        awaited = true;
    }
    // An awaited item stays without the shown flag, sparkle and sound until StartSpawn, or until
    // ItemViewForgetSpawn gives up the wait.
    if (awaited)
        return;
    m_flags |= ITEM_SHOWN;
    Reveal();
}

CItemView::~CItemView () {
    // Only a view that goes away in the middle of a pick-up still has a pair.
    // ItemViewFinishPickUps removes the pair and clears the flag first, so this search is skipped
    // then.
    if (m_flags & ITEM_PICKING_UP) {
        for (unsigned i = 0; i < s_pickUps.Count(); ++i) {
            if (s_pickUps[i].item == m_agent) {
                s_pickUps[i] = s_pickUps.Last();
                s_pickUps.Pop();
                break;
            }
        }
    }
    // The reveal trigger holds this view as its owner and must not outlive it.
    while (CTrigger * trigger = m_triggers.Head())
        TriggerRelease(trigger);
    CloseModel(&m_sparkle);
    CloseModel(&m_spawn);
}

void CItemView::LoadModel () {
    // The item client may have forgotten the item by now: the placeholder's body.
    const ItemData * data = ItemCliGetData(m_itemId);
    if (!data)
        return;
    HModel model;
    if (data->flags & ITEM_FLAG_COMPOSITE) {
        // A composite item is built from the item id, so the dye step applies only to models that
        // come from a file.
        model = CompositeCreateItemModel(m_itemId, m_position);
    }
    else {
        model = CreateFromFile(data->fileId, m_position);
        // The dye changes the texture instance of this model. Both texture handles are given back
        // afterwards, and the model keeps the new colours.
        if (!ConstItemColorIsDefault(data->dyeColors, data->flags)) {
            float shift[5];
            ConstItemColorUnpack(data->dyeColors, data->flags, data->material, shift);
            HGrTexture instance = nullptr, file = nullptr;
            ModelGetTexture(model, DYE_SLOT, &instance, &file);
            if (instance)
                GrTextureAdjustColor(instance, shift[0], shift[1], shift[2], shift[3], shift[4]);
            GrTextureDestroy(instance);
            GrTextureDestroy(file);
        }
    }
    if (!model)
        return;
    SetModel(model);
    // Gives up this method's own handle. From here on the view works through m_model, which
    // SetModel has set up.
    HandleClose((HHandle)model);
    ModelPlaySequence(m_model, SEQ_IDLE, PLAY_IDLE);
    // The fresh model has to be given the view's place and direction, above all after a rebuild,
    // when the item has long been lying there.
    ModelSetPositionForward(m_model, m_position, { m_direction.x, m_direction.y, 0 });
}

void CItemView::RebuildModel () {
    if (m_model)
        ReleaseModel();
    LoadModel();
}

// The moment an item becomes noticeable: sparkle, drop sound and name rule together. The
// constructor calls it for an item that was not awaited, StartSpawn when there is no animation,
// and OnTrigger when the animation ends.
void CItemView::Reveal () {
    const ItemData * data = ItemCliGetData(m_itemId);
    // An existing sparkle is kept, so a second spawn does not create another. An item whose data
    // is missing gets one too, since only the data can forbid it.
    if (!m_sparkle && !(data && (data->flags & ITEM_DATA_NO_SPARKLE)))
        m_sparkle = CreateFromFile(FILE_SPARKLE, m_position);
    PlayItemSound(m_itemId, false, m_position, false);
    ApplyNearNameRule();
}

// Sets or clears the flag from the present state, so it can be called at any time. The near name
// is suppressed when the item's data says so or when the item is reserved for someone other than
// the focus agent.
void CItemView::ApplyNearNameRule () {
    const ItemData * data = ItemCliValidate(m_itemId) ? ItemCliGetData(m_itemId) : nullptr;
    const bool noNearName = (data && (data->flags & ITEM_DATA_NO_NEAR_NAME)) ||
                            (m_owner && m_owner != ManagerGetFocusAgent());
    SetFlag(AV_FLAG_NO_NEAR_NAME, noNearName);
}

void CItemView::SetOwner (AgentId owner) {
    if (owner == m_owner)
        return;
    m_owner = owner;
    AvSelectRefreshAgent(m_agent);
    // A hidden item needs no update here: Reveal applies the rule with the new owner once the item
    // appears.
    if (m_flags & ITEM_SHOWN)
        ApplyNearNameRule();
}

// Fills the label with the name, and on request the extra text with the reservation. Both are
// cleared first, so an early return leaves them empty and not stale.
void CItemView::GetLabel (AvLabel * label, AvLabelExtra * extra) {
    *label = {};
    if (extra)
        *extra = {};
    const bool ownerValid = m_owner && AgentIsValid(m_owner);
    // An owner that is no longer valid counts as no owner, so the item gets the normal name and
    // colour again.
    const bool ownedByFocus = !ownerValid || m_owner == ManagerGetFocusAgent();
    // The name builders want the item's detail.
    if (!ItemCliValidate(m_itemId) || !ItemCliIsDetailKnown(m_itemId))
        return;
    label->full = 1;
    label->text = ItemCliGetName(m_itemId, ownedByFocus ? NAME_OWN : NAME_OTHERS, 0);
    label->color = label->dimColor = ownedByFocus ? 0 : LABEL_GREY;
    if (!extra)
        return;
    const CodedString * text = ItemCliGetName(m_itemId, ITEM_NAME_CACHED, 0);
    uint32_t def = 0;
    void * object = nullptr;
    // The reservation line is added only when the owner is a character whose name is known.
    // Otherwise the extra text is the item's name alone.
    if (ownerValid && AgentGetDefObject(m_owner, &def, &object) && def == AGENT_DEF_CHAR) {
        const wchar_t * name = CharCliAgentGetName(m_owner);
        if (name) {
            // The server's names are coded or plain: each goes in as what it is.
            const bool coded = TextValidateCoded(name);
            const unsigned param = coded ? TEXT_PARAM_CODED_FIRST : TEXT_PARAM_STR_FIRST;
            // With an item name, the name, the separator and the reservation are joined. Without
            // one, the reservation stands alone.
            text = text ? TextConcatEncode(TextConcatId(text, TEXT_SEPARATOR), TEXT_RESERVED_FOR, param, name, 0)
                        : TextEncode(TEXT_RESERVED_FOR, param, name, 0);
        }
    }
    else if (!ownerValid) {
        m_owner = 0;                        // the reservation has lapsed
    }
    extra->text = text;
}

void CItemView::Update (float seconds) {
    // During a pick-up the base class no longer updates the view, which stays as it was until it
    // is removed.
    if (!(m_flags & ITEM_PICKING_UP))
        CAgentView::Update(seconds);
}

// Tests a cylinder more generous than the body, so small items are easier to hit. With radius 10,
// height 8 and z 100 it has radius 15 and reaches from z 75 to z 100.
bool CItemView::HitTest (const MathVec3 & origin, const MathVec3 & direction, float * distance) {
    // A fully faded item is not drawn, so it cannot be hit either.
    if (!m_alpha)
        return false;
    const float height = Height() > HIT_HEIGHT_MIN ? Height() : HIT_HEIGHT_MIN;
    return AvRayCylinder({ m_position.x, m_position.y }, Radius() * HIT_RADIUS_SCALE, m_position.z - height,
        m_position.z, origin, direction, distance);
}

bool CItemView::Draw (bool culled, float seconds, TArray<HGrModel> * drawList) {
    if (culled)
        return false;
    // In cinematic mode only the two listed item types are drawn. An item without data cannot
    // prove its type and is left out.
    if (ManagerTestMode(AV_MODE_CINEMATIC)) {
        const ItemData * data = ItemCliGetData(m_itemId);
        if (!data || (data->type != CINEMATIC_TYPES[0] && data->type != CINEMATIC_TYPES[1]))
            return false;
    }
    // The fade advances before the alpha is tested, so an item fading in from zero can become
    // visible. Hidden items take this step too.
    UpdateFade();
    if (!(m_flags & ITEM_SHOWN) || !m_alpha)
        return false;
    // While the spawn runs, the item's model is linked to it, so only the spawn is animated here.
    // The item's own model takes over once OnTrigger has closed the spawn.
    if (m_spawn)
        ModelAnimate(m_spawn, seconds, drawList, 0);
    else if (m_model)
        ModelAnimate(m_model, seconds, drawList, 0);
    if (m_sparkle)
        ModelAnimate(m_sparkle, seconds, drawList, 0);
    // Set only when the view was really drawn. The ghosts look at this flag before they use a
    // view's body or attachment points.
    m_flags |= AV_FLAG_ANIMATED;
    return true;
}

// Decides whether the item fits a selection mask. An item being picked up never does, so it cannot
// be chosen a second time.
bool CItemView::Match (uint32_t mask, float * score) {
    if (score)
        *score = 0;
    if (!(mask & AV_TYPE_ITEM) || (m_flags & ITEM_PICKING_UP))
        return false;
    if (!(mask & MASK_FOCUS_MAY_TAKE))
        return true;
    // An item counts as free to take when it has no owner, when its owner is no longer valid, or
    // when the focus agent is the owner.
    return !(m_owner && AgentIsValid(m_owner) && m_owner != ManagerGetFocusAgent());
}

// Shows the item, with the spawn animation if asked for. Reveal then waits for the trigger.
// Without animation, or if the spawn model offers no sequence, Reveal runs at once.
void CItemView::StartSpawn (bool animate) {
    m_flags |= ITEM_SHOWN;
    // A reveal left from an earlier spawn would fire during the new one and end it early.
    while (CTrigger * trigger = m_triggers.Head())
        TriggerRelease(trigger);
    if (animate) {
        CloseModel(&m_spawn);
        m_spawn = CreateFromFile(FILE_SPAWN, m_position);
        const int32_t index = AvSeqPickVariant(m_spawn, 0, 0);
        // A negative index means that no sequence was found. The code below then closes the spawn
        // model again, so that Draw does not keep using it in place of the item.
        if (index >= 0) {
            if (m_model)
                ModelLink(m_spawn, KEY_SPAWN_CARRY, m_model, 0);
            ModelPlaySequenceIndex(m_spawn, (uint32_t)index, 0);
            // The delay is the length of the sequence just started, so the reveal falls on its
            // end.
            m_triggers.LinkTail(TriggerCreate(TRIGGER_REVEAL, AvSeqDuration(m_spawn, index), 0, this, m_agent));
            return;
        }
    }
    CloseModel(&m_spawn);
    Reveal();
}

void CItemView::OnTrigger (CTrigger * trigger) {
    if (trigger->kind != TRIGGER_REVEAL || !m_spawn)
        return;
    // The item's model is detached while both models still exist, then the spawn is closed and the
    // item put back at the view's own position.
    if (m_model)
        ModelUnlink(m_spawn, KEY_SPAWN_CARRY, m_model);
    CloseModel(&m_spawn);
    if (m_model)
        ModelSetPositionForward(m_model, m_position, { m_direction.x, m_direction.y, 0 });
    Reveal();
}

// The pair and the flag belong together: the destructor searches the list only if the flag is set.
void CItemView::BeginPickUp (AgentId character) {
    s_pickUps.Add({ m_agent, character });
    m_flags |= ITEM_PICKING_UP;
}

// Returns null when the manager has no item view for the agent, and callers test for that. The
// cast itself checks nothing.
CItemView * Item (AgentId agent) {
    return static_cast<CItemView *>(ManagerFindItem(agent));
}

} // namespace

CAgentView * AvItemCreateView (AgentId agent, uint32_t itemId) {
    return new CItemView(agent, itemId);
}

// The view passed in must be an item view, as the cast is unchecked. The same holds for the other
// functions here that take a CAgentView.
uint32_t AvItemGetId (const CAgentView * item) {
    return static_cast<const CItemView *>(item)->m_itemId;
}

AgentId AvItemGetOwner (const CAgentView * item) {
    return static_cast<const CItemView *>(item)->m_owner;
}

void AvItemBeginPickUp (CAgentView * item, AgentId character) {
    AvCallsRecord(AV_CALL_ITEM_PICKED_UP_BY, item->m_agent, true, { character });
    static_cast<CItemView *>(item)->BeginPickUp(character);
}

// Ends all pick-ups of one character and removes their items. Pairs of other characters stay.
void ItemViewFinishPickUps (AgentId character) {
    for (unsigned i = 0; i < s_pickUps.Count(); ) {
        if (s_pickUps[i].character != character) {
            ++i;
            continue;
        }
        const AgentId itemAgent = s_pickUps[i].item;
        // The pair goes first, before the view is looked up, so it leaves the list even if the
        // view has already gone. The index stays put to test the pair moved in.
        s_pickUps[i] = s_pickUps.Last();
        s_pickUps.Pop();
        CItemView * view = Item(itemAgent);
        if (!view)
            continue;
        // Only the focus agent's own pick-ups make a sound and notify the interface. Both need the
        // view's data, so they come before its removal.
        if (character == ManagerGetFocusAgent()) {
            PlayItemSound(view->m_itemId, true, view->m_position, true);
            AvPost(AV_UI_MSG_ITEM_PICKED_UP, (void *)(uintptr_t)view->m_itemId);
        }
        // Its pair has left the list already.
        view->m_flags &= ~ITEM_PICKING_UP;
        AvCallsRecord(AV_CALL_ITEM_REMOVE, itemAgent, true);
        ManagerRemoveView(view);
    }
}

// An item in the middle of a pick-up is kept, because ItemViewFinishPickUps removes it when the
// character is done.
void ItemViewRemoveUnlessPickingUp (CAgentView * item) {
    if (item->m_flags & ITEM_PICKING_UP)
        return;
    AvCallsRecord(AV_CALL_ITEM_REMOVE, item->m_agent, true);
    ManagerRemoveView(item);
}

// Has to be called before the item's view is created, as only the constructor looks at this list.
void ItemViewExpectSpawn (AgentId item) {
    s_awaitingSpawn.Add(item);
}

// Calls off the wait in both cases: without a view, the item will appear at once when it is
// created, and a view already hidden is revealed now without animation.
void ItemViewForgetSpawn (AgentId item) {
    for (unsigned i = 0; i < s_awaitingSpawn.Count(); ) {
        if (s_awaitingSpawn[i] == item) {
            s_awaitingSpawn[i] = s_awaitingSpawn.Last();
            s_awaitingSpawn.Pop();
        }
        else {
            ++i;
        }
    }
    CItemView * view = Item(item);
    if (view && !(view->m_flags & ITEM_SHOWN))
        view->StartSpawn(false);
}

// Does nothing if the item has no view. The announcement then stays in the list.
void ItemViewStartSpawn (AgentId item, bool animate) {
    if (CItemView * view = Item(item))
        view->StartSpawn(animate);
}

void ItemViewRefreshNearName (CAgentView * item) {
    static_cast<CItemView *>(item)->ApplyNearNameRule();
}

// Drops the pending announcements and pick-ups. The views themselves are not touched.
void ItemViewDestroyModule () {
    s_awaitingSpawn.Clear();
    s_pickUps.Clear();
}

//===========================================================================
// The interface's item operations
//===========================================================================
void AvItemSetOwner (AgentId item, uint32_t owner) {
    // The call is recorded only if the item has a view, so calls for unknown items leave no trace.
    if (CItemView * view = Item(item)) {
        AvCallsRecord(AV_CALL_ITEM_SET_OWNER, item, true, { owner });
        view->SetOwner(owner);
    }
}

void AvItemRebuildModel (AgentId item) {
    if (CItemView * view = Item(item)) {
        AvCallsRecord(AV_CALL_ITEM_REBUILD_MODEL, item, true);
        view->RebuildModel();
    }
}
