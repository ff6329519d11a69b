// The creation preview, its download indicator and the camera help (see charcreatedoll.h).
#include "vd/ui/game/charcreate/charcreatedoll.h"
#include <initializer_list>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "vd/composite/composite.h"
#include "vd/download/download.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uipregame.h"

namespace {

//===========================================================================
// File readiness cache
//===========================================================================
// Asked of the download layer once per file; a file found complete stays ready.
struct CFileNode {
    // The hash key. CharCreateFileReady sets it before adding the node, because the table finds
    // nodes through this member.
    uint32_t              m_fileId;
    // Open only while the file is still being polled, or after it became ready when the caller
    // asked to keep it open; null otherwise.
    HFile                 m_file;
    // Goes from 0 to 1 once and is not reset, so later questions about the file need neither the
    // handle nor the download layer.
    uint8_t               m_ready;
    THashLink<CFileNode>  m_hash;
};

// The table links nodes through their own m_hash member and does not allocate them. The destructor
// only clears the table; the nodes and their open files are released by FreeNodes, which DollPre
// calls at class shutdown.
struct CFileCache {
    CFileCache () { m_table.Init(&CFileNode::m_hash, &CFileNode::m_fileId); }
    ~CFileCache () { m_table.Clear(); }
    void FreeNodes () {
        // Takes the head until the table is empty. The node must leave the table before it is
        // destroyed, because the link lies inside it.
        while (CFileNode * node = m_table.Head()) {
            m_table.Remove(node);
            if (node->m_file)
                FileClose(node->m_file);
            // The node was built with placement new in MEMALLOC memory, so it needs an explicit
            // destructor call and MemFree instead of delete.
            node->~CFileNode();
            MemFree(node);
        }
    }
    THash<CFileNode> m_table;
};
CFileCache s_files;

//===========================================================================
// The preview
//===========================================================================
const unsigned ITEM_EQUIP_SLOTS   = 9;
const uint32_t EQUIP_SLOT_NONE    = 9;
const uint32_t EQUIP_WEAPON       = 0;
const uint32_t EQUIP_OFFHAND      = 1;
const uint32_t EQUIP_HELMET       = 4;
const uint32_t START_PROFESSION   = 0;
// Chapter indexes run 0..2 and sexes 0..1, so 3 and 2 cannot match the context and the comparison
// in OnAppearance fails the first time.
const uint32_t START_CHAPTER      = 3;      // impossible values: the first look is a change
const uint32_t START_SEX          = 2;
const uint32_t DOWNLOAD_STYLE     = 0;

// Weapons and the helmet show only in the body state (and before any state is set).
bool HidesWeaponsAndHelmet (uint32_t state) {
    // The second test covers the time before a mode is chosen: a state of CREATE_STATES or more is
    // no page, and nothing is hidden then.
    return state != CREATE_STATE_BODY && state < CREATE_STATES;
}

// Mirrors the context into the pregame scene. Broadcasts lead to ApplySlot, which either shows an
// item or marks its equip slot in m_missing and tells the indicator; OnRenderElapsed then retries
// the marked slots until their files are there. Creation slots (0..8) and item equip slots are
// different numberings, and m_missing and the scene messages use equip slots.
class CDoll : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The create parameter is the address of a context pointer, not the context itself. The
        // doll keeps the pointer without owning it, so the context must outlive the doll.
        m_context = data ? *(CharCreateContext **)data : nullptr;
        ASSERT(m_context && "msg.createParam");
        const FrameId frame = m_frameId;
        // Switched off for the life of the doll; OnDestroy switches it on again, so the two calls
        // must stay paired.
        GrTextureLimitModifications(false);
        // The indicator must exist before the first ApplySlot below, which may already send it a
        // wait message.
        FrameCreate(frame, DOWNLOAD_STYLE, CHARCREATE_DOLL_CHILD_DOWNLOAD, CharCreateDownloadProc, nullptr,
            L"Download");
        for (uint32_t msg : { CR_MSG_APPEARANCE, CR_MSG_SEX, CR_MSG_SEX_STORE, CR_MSG_EQUIPMENT, CR_MSG_FLAGS,
                              CR_MSG_STATE, (uint32_t)FRAME_MSG_BEFORE_DRAW })
            FrameSubscribeMsg(frame, msg);
        SendAppearance();
        // Read before any slot is applied, because ShowItem drops the helmet while m_head is
        // false.
        m_head = m_context->TestFlags(CHAR_CREATE_FLAG_HELMET) != 0;
        if (m_head)
            ApplySlot(0);
        ApplyAll();
        FrameSetName(frame, L"CharCreate-Doll");
    }

    void OnDestroy () override {
        GrTextureLimitModifications(true);
    }

    void OnShow (void * data) override {
        FrameSendMsg(Scene(), UI_PREGAME_MSG_SHOW_CREATION, data, nullptr);
    }

    void OnRenderElapsed (void * data) override {
        // While the creation frame waits, missing slots are not retried and neither composites nor
        // models advance.
        if (Waiting())
            return;
        for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
            const uint32_t equip = CharCreateSlotGetEquipSlot(slot);
            // Creation slots 7 and 8 map to 9 (none) and are skipped here, which also keeps the
            // shift within the mask. For the helmet, equip slot 4, the bit tested is 0x10.
            if (equip >= ITEM_EQUIP_SLOTS || !(m_missing & 1u << equip))
                continue;
            // The item is read afresh, since the server may have replaced or removed it since the
            // slot was marked.
            const uint32_t item = CharCreateSlotGetItem(slot);
            if (!item)
                SetPart(0, equip);
            else if (CharCreateItemFilesReady(FrameGetParent(m_frameId), item))
                ShowItem(item, equip);
        }
        const float seconds = data ? *(const float *)data : 0;
        CompositePollPending();
        ModelUpdateAll(seconds);
    }

    // Creation broadcasts; true when handled.
    bool OnMessage (uint32_t msgId, void * data) {
        switch (msgId) {
            case CR_MSG_APPEARANCE:
            case CR_MSG_SEX:
            case CR_MSG_SEX_STORE:
                OnAppearance();
                return true;
            case CR_MSG_EQUIPMENT:
                // The data points to a creation slot number, not an equip slot; without data the
                // message is taken but changes nothing.
                if (data)
                    ApplySlot(*(const uint32_t *)data);
                return true;
            case CR_MSG_FLAGS: {
                const bool head = m_context->TestFlags(CHAR_CREATE_FLAG_HELMET) != 0;
                // The broadcast covers every context flag, so a change that leaves the helmet
                // option alone ends here. m_head has to be updated before ApplySlot(0), because
                // ShowItem reads it; creation slot 0 is the helmet's (equip slot 4).
                if (head != m_head) {
                    m_head = head;
                    ApplySlot(0);
                }
                return true;
            }
            case CR_MSG_STATE:
                // Whether weapons and helmet are visible depends on the state, so each slot is
                // decided again.
                ApplyAll();
                return true;
            default:
                return false;
        }
    }

    uint32_t Missing () const { return m_missing; }

private:
    FrameId Scene () const { return m_context->GetSceneFrame(); }
    FrameId Indicator () const { return FrameGetChild(m_frameId, CHARCREATE_DOLL_CHILD_DOWNLOAD); }

    // The creation frame answers whether it waits for the login server's confirmation.
    bool Waiting () const {
        // Starts at 0 so that a parent which does not answer counts as not waiting.
        uint32_t waiting = 0;
        FrameSendMsg(FrameGetParent(m_frameId), UI_MSG_MAP_LEFT_TAKEN, nullptr, &waiting);
        return waiting != 0;
    }

    void SendAppearance () {
        // The packed word travels in the pointer value itself; the receiver must not dereference
        // it.
        FrameSendMsg(Scene(), UI_PREGAME_MSG_APPEARANCE, (void *)(uintptr_t)m_context->GetAppearance(), nullptr);
    }

    // Item 0 empties the equip slot in the scene.
    void SetPart (uint32_t item, uint32_t equip) {
        UiPregamePart part = { item, equip };
        FrameSendMsg(Scene(), UI_PREGAME_MSG_SET_PART, &part, nullptr);
    }

    // A new character (sex, profession or chapter) starts bare and is dressed again.
    void OnAppearance () {
        const uint32_t sex = m_context->GetSex(), profession = m_context->GetProfession();
        const uint32_t chapterIndex = m_context->GetChapterIndex();
        // The same character with a new face, hair, colour or height needs only the new word, so
        // its equipment stays on.
        if (sex == m_sex && profession == m_profession && chapterIndex == m_chapterIndex) {
            SendAppearance();
            return;
        }
        m_sex = sex;
        m_profession = profession;
        m_chapterIndex = chapterIndex;
        // Clears all nine equip slots, including 7 and 8, which no creation slot maps to and
        // ApplyAll therefore would not touch.
        for (uint32_t equip = 0; equip < ITEM_EQUIP_SLOTS; ++equip)
            SetPart(0, equip);
        SendAppearance();
        ApplyAll();
    }

    void ApplyAll () {
        for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
            ApplySlot(slot);
    }

    // A slot whose dye is on its way keeps its preview until the answer comes.
    void ApplySlot (unsigned slot) {
        if (slot >= EQUIPMENT_SLOTS || m_context->IsSlotColorBusy(slot))
            return;
        const uint32_t equip = CharCreateSlotGetEquipSlot(slot);
        if (equip >= ITEM_EQUIP_SLOTS)
            return;
        const uint32_t item = CharCreateSlotGetItem(slot);
        // This also answers no while the creation frame waits, even for files already present.
        // Such slots are marked missing too and filled by OnRenderElapsed once the wait ends.
        if (item && !CharCreateItemFilesReady(FrameGetParent(m_frameId), item)) {
            SetPart(0, equip);
            // The bit makes OnRenderElapsed retry the slot. A helmet whose art is not there sets 1
            // << 4 = 0x10, and the indicator is told equip slot 4.
            m_missing |= 1u << equip;
            FrameSendMsg(Indicator(), CHARCREATE_DOWNLOAD_MSG_WAIT, (void *)(uintptr_t)equip, nullptr);
            return;
        }
        ShowItem(item, equip);
    }

    // The last step for a slot, reached with ready files or with item 0. It applies the visibility
    // rules and sends the result to the scene.
    void ShowItem (uint32_t item, uint32_t equip) {
        // Done before the item can be hidden below: a weapon whose files are ready stops being
        // missing even on a page that does not show it. With item 0 the bit and the icon stay as
        // they are.
        if (item) {
            m_missing &= ~(1u << equip);
            FrameSendMsg(Indicator(), CHARCREATE_DOWNLOAD_MSG_READY, (void *)(uintptr_t)equip, nullptr);
        }
        const bool hidden = HidesWeaponsAndHelmet(m_context->GetState());
        if ((equip == EQUIP_WEAPON || equip == EQUIP_OFFHAND) && hidden)
            item = 0;
        else if (equip == EQUIP_HELMET && (hidden || !m_head))
            item = 0;
        // An item the client does not accept is logged and the slot left bare, so its id does not
        // reach the scene.
        if (item && !ItemCliValidate(item)) {
            LogMsg(2, "Invalid item id %u set on slot %u", item, equip);
            item = 0;
        }
        SetPart(item, equip);
    }

    CharCreateContext * m_context = nullptr;
    uint32_t m_profession = START_PROFESSION;
    uint32_t m_chapterIndex = START_CHAPTER;
    uint32_t m_sex = START_SEX;
    uint32_t m_missing = 0;             // bit e: equip slot e waits for its art
    bool     m_head = false;            // the context's helmet option as last seen
};

// Private to this class. The indicator uses the same number for its own query, which is why the
// exported readers check the frame's class before sending.
const uint32_t DOLL_MSG_GET_MISSING = 90;

bool DollPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    // Class shutdown concerns the shared file cache and not one doll, so it is handled before the
    // tests for an instance.
    if (hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        s_files.FreeNodes();
        return false;
    }
    // Only messages from FRAME_MSG_EX on, sent to a frame that already has its instance, may reach
    // the cast below.
    if (hdr.msgId < FRAME_MSG_EX || !hdr.param || !*hdr.param)
        return false;
    CDoll * doll = static_cast<CDoll *>(UiCtlInstanceGet(hdr));
    *answer = 0;
    if (hdr.msgId == DOLL_MSG_GET_MISSING) {
        ASSERT(result);
        *(uint32_t *)result = doll->Missing();
        return true;
    }
    return doll->OnMessage(hdr.msgId, data);
}

//===========================================================================
// The download indicator
//===========================================================================
const uint32_t INDICATOR_LABEL_STYLE = 0x22000;
const uint32_t INDICATOR_TEXT        = 684;
const float    INDICATOR_ICON_SIZE   = 24;
const float    INDICATOR_GAP         = 4;
// Icon size plus gap: 24 + 4 = 28 from one left edge to the next.
const float    INDICATOR_STEP        = 28;
const float    INDICATOR_FADE        = 0.5f;
const uint32_t NO_IMAGE              = 0xFFFFFFFF;
// The icon of each item equip slot: weapons have none.
const uint32_t s_slotImages[ITEM_EQUIP_SLOTS] = { NO_IMAGE, NO_IMAGE, 2, 3, 4, 5, 6, 2, 2 };
const uint32_t INDICATOR_MSG_GET_SLOTS = 90;

// Eight 32 x 32 images of art 128 x 64.
UiArtClassImageList s_indicatorImages({ 122641, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 128, 64 }, 8 });

// One waiting equip slot; the array order is the order of the row from left to right. The icon is
// drawn at start + progress * (target - start), and its child frame code is equip + 1.
struct IndicatorEntry {
    uint32_t equip;
    float    start;
    float    target;
    float    progress;          // 0..1 of the glide from start to target
};

// Shows a label and one icon per waiting equip slot. Wait and Ready change the entries, Arrange
// gives them new places, and OnRenderElapsed moves the icons there.
class CIndicator : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        CtlTextCreateParam param = { TextFromId(INDICATOR_TEXT) };
        const FrameId label = FrameCreate(m_frameId, INDICATOR_LABEL_STYLE, CHARCREATE_DOWNLOAD_CHILD_LABEL,
            CtlTextProc, &param, L"Label");
        // Invisible until the first Wait fades it in.
        FrameSetOpacity(label, 0);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId label = FrameGetChild(m_frameId, CHARCREATE_DOWNLOAD_CHILD_LABEL);
        FrameSizeF size;
        FrameMeasure(label, &size, { layout.width, layout.height });
        // Kept for Arrange, which starts the row behind the label. A new width moves the icons
        // only at the next Arrange.
        m_labelWidth = size.w;
        FrameSetRect(label, { 0, 0 }, { size.w, layout.height });
    }

    void OnRenderElapsed (void * data) override {
        const float seconds = data ? *(const float *)data : 0;
        for (unsigned i = 0; i < m_entries.Count(); ++i) {
            IndicatorEntry & entry = m_entries[i];
            // Progress grows by the elapsed seconds, so a glide lasts one second, and it is capped
            // so that no icon overshoots: 0.9 + 0.2 gives 1.
            entry.progress = entry.progress + seconds < 1 ? entry.progress + seconds : 1;
            PlaceIcon(entry);
        }
    }

    bool OnMessage (uint32_t msgId, void * data, void * result) {
        // For the wait and ready messages the equip slot is the pointer value itself; the slot
        // query ignores it and needs a TArray in result.
        const uint32_t equip = (uint32_t)(uintptr_t)data;
        switch (msgId) {
            case CHARCREATE_DOWNLOAD_MSG_WAIT:
                Wait(equip);
                return true;
            case CHARCREATE_DOWNLOAD_MSG_READY:
                Ready(equip);
                return true;
            case INDICATOR_MSG_GET_SLOTS: {
                TArray<uint32_t> & out = *(TArray<uint32_t> *)result;
                for (unsigned i = 0; i < m_entries.Count(); ++i)
                    out.Add(m_entries[i].equip);
                return true;
            }
            default:
                return false;
        }
    }

private:
    int Find (uint32_t equip) const {
        for (unsigned i = 0; i < m_entries.Count(); ++i)
            if (m_entries[i].equip == equip)
                return (int)i;
        return -1;
    }

    FrameId Label () const { return FrameGetChild(m_frameId, CHARCREATE_DOWNLOAD_CHILD_LABEL); }

    void Wait (uint32_t equip) {
        // The doll may report the same slot repeatedly. Keeping one entry per equip slot prevents
        // a second icon with the same child code; slots without an image, the weapons, are not
        // shown.
        if (equip >= ITEM_EQUIP_SLOTS || s_slotImages[equip] == NO_IMAGE || Find(equip) >= 0)
            return;
        // Tested before the entry is added, so the label fades in only when the row was empty.
        if (!m_entries.Count())
            FrameFade(Label(), 0, 1, INDICATOR_FADE, FRAME_FADE_FLAG_FROM_SOURCE);
        m_entries.Add({ equip, 0, 0, 1 });
        const uint32_t code = equip + 1;
        // An icon that Ready is still fading out keeps its child code until it is destroyed. It
        // has to go first, or the new icon would share the code with it.
        if (const FrameId old = FrameGetChild(m_frameId, code))
            FrameDestroy(old);
        const CtlImageListImage image = { s_indicatorImages, s_slotImages[equip] };
        const CtlImageListCreateParam param = { s_indicatorImages ? &image : nullptr };
        const FrameId icon = FrameCreate(m_frameId, 0, code, CtlImageListProc, (void *)&param, nullptr);
        FrameSetSize(icon, { INDICATOR_ICON_SIZE, INDICATOR_ICON_SIZE });
        FrameFade(icon, 0, 1, INDICATOR_FADE, FRAME_FADE_FLAG_FROM_SOURCE);
        Arrange();
        // The new icon appears in its place; the others glide.
        IndicatorEntry & entry = m_entries[m_entries.Count() - 1];
        // Arrange left the new entry starting at 0 with its place as target; without these two
        // lines it would slide in from the left edge.
        entry.start = entry.target;
        entry.progress = 1;
        PlaceIcon(entry);
    }

    void Ready (uint32_t equip) {
        const int index = Find(equip);
        if (index < 0)
            return;
        // The frame outlives its entry: it fades where it stands and is then destroyed, while the
        // entry goes at once so that the others can close the gap.
        if (const FrameId icon = FrameGetChild(m_frameId, equip + 1))
            FrameFade(icon, 1, 0, INDICATOR_FADE, FRAME_FADE_FLAG_DESTROY);
        m_entries.RemoveAt((unsigned)index);
        Arrange();
        if (!m_entries.Count())
            FrameFade(Label(), 1, 0, INDICATOR_FADE, 0);
    }

    // Each icon glides from where it is to its place in the row over one second.
    void Arrange () {
        float x = m_labelWidth + INDICATOR_GAP;
        for (unsigned i = 0; i < m_entries.Count(); ++i) {
            IndicatorEntry & entry = m_entries[i];
            // The present position must be worked out from the old target before that is
            // overwritten, so an interrupted glide goes on without a jump. Halfway from 132 to
            // 104, the new start is 132 + 0.5 * (104 - 132) = 118.
            entry.start = entry.start + entry.progress * (entry.target - entry.start);
            // With a label 100 wide the places are 104, 132, 160 and so on.
            entry.target = x;
            entry.progress = 0;
            x += INDICATOR_STEP;
        }
    }

    void PlaceIcon (const IndicatorEntry & entry) {
        if (const FrameId icon = FrameGetChild(m_frameId, entry.equip + 1))
            FrameMove(icon, { entry.start + entry.progress * (entry.target - entry.start), 0 });
    }

    float m_labelWidth = 0;
    TArray<IndicatorEntry> m_entries;
};

bool IndicatorPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    // The image list sees the message first; one that it takes goes no further here.
    if (s_indicatorImages.OnClassMsg(hdr))
        return false;
    if (hdr.msgId < FRAME_MSG_EX || !hdr.param || !*hdr.param)
        return false;
    *answer = 0;
    return static_cast<CIndicator *>(UiCtlInstanceGet(hdr))->OnMessage(hdr.msgId, data, result);
}

//===========================================================================
// Camera help
//===========================================================================
const uint32_t HELP_TEXT_STYLE   = 0x100;
const TextId   HELP_TEXT         = 438;
const uint32_t HELP_TEXT_COLOR   = 0xFFFFFFFF;
const uint32_t HELP_DRAW_FLAGS   = 16;
const uint32_t HELP_IMAGE_FILE   = 175120;
const uint32_t HELP_IMAGE_OP     = 7;
const uint32_t HELP_IMAGE_FLAGS  = 0x3E0;
const float    HELP_IMAGE_WIDTH  = 64;
const float    HELP_IMAGE_HEIGHT = 128;

// Builds the help panel once, at creation: a text child and an image child, then the panel class
// on the frame itself. It keeps no state and finally passes the create message on to the default
// procedure.
uint32_t CameraHelpCreate (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frame = hdr.frameId;
    CtlTextCreateParam param = { TextFromId(HELP_TEXT) };
    const FrameId text = FrameCreate(frame, HELP_TEXT_STYLE, CHARCREATE_HELP_CHILD_TEXT, CtlTextProc, &param,
        L"TxtHelp");
    uint32_t color = HELP_TEXT_COLOR;
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)HELP_DRAW_FLAGS, nullptr);

    const FrameId image = FrameCreate(frame, 0, CHARCREATE_HELP_CHILD_IMAGE, CtlImgProc, nullptr, L"ImgHelp");
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(HELP_IMAGE_FILE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, GR_TEXTURE_SINGLE_LEVEL);
    const uint32_t op = HELP_IMAGE_OP, stageFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, HELP_IMAGE_FLAGS, 0);
    // The local texture handle is given up once the material has been made from it, and the
    // material handle likewise after the image control has received the picture.
    GrTextureDestroy(texture);
    CtlImgImage picture = { material, { 1, 1 }, { 0, 0 }, { HELP_IMAGE_WIDTH, HELP_IMAGE_HEIGHT } };
    FrameSendMsg(image, CTL_IMG_MSG_SET_IMAGE, &picture, nullptr);
    GrMaterialDestroy(material);

    FrameAddClass(frame, UiArtPanelProc, 0);
    FrameSetName(frame, L"CharCreate-CameraHelp");
    return FrameDefProc(hdr, data, result);
}

} // namespace

//===========================================================================
// Exports
//===========================================================================
uint32_t CharCreateDollProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CDoll, DollPre>(hdr, data, result);
}

uint32_t CharCreateDownloadProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CIndicator, IndicatorPre>(hdr, data, result);
}

uint32_t CharCreateCameraHelpProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        return CameraHelpCreate(hdr, data, result);
    return FrameDefProc(hdr, data, result);
}

// True when the item can be shown now. A null creation frame skips the waiting question; otherwise
// a waiting frame gives false before any file is looked up, so no download starts from here
// meanwhile.
bool CharCreateItemFilesReady (FrameId creationFrame, uint32_t itemId) {
    uint32_t waiting = 0;
    if (creationFrame)
        FrameSendMsg(creationFrame, UI_MSG_MAP_LEFT_TAKEN, nullptr, &waiting);
    if (waiting)
        return false;
    const ItemData * data = ItemCliGetData(itemId);
    if (!data)
        return true;            // nothing to fetch: the preview drops the unknown item
    TArray<uint32_t> files;
    // A composite item needs the files of its manifest, another item just its own file. With file
    // id 0 the list stays empty and the item counts as ready.
    if (data->flags & ITEM_FLAG_COMPOSITE)
        CompositeAddManifest(1, &data->fileId, &files);
    else if (data->fileId)
        files.Add(data->fileId);
    // Stops at the first file that is not ready, so files after it are first asked for in a later
    // call.
    for (unsigned i = 0; i < files.Count(); ++i)
        if (!CharCreateFileReady(files[i], true))
            return false;
    return true;
}

// Meant to be called repeatedly until it answers true. The first call requests the download and
// adds the node; later ones open the file if needed and poll it, and once ready the answer comes
// from the node alone.
bool CharCreateFileReady (uint32_t fileId, bool closeWhenReady) {
    CFileNode * node = s_files.m_table.FindU32(fileId);
    if (!node) {
        DownloadFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
        // The zeroed node starts with no handle and not ready, which the tests below rely on.
        node = new (MEMALLOC(sizeof(CFileNode), MEM_ZERO)) CFileNode();
        node->m_fileId = fileId;
        s_files.m_table.Add(node, HashU32(fileId));
    }
    if (node->m_ready)
        return true;
    // A failed open leaves the handle null, so the next call tries again without requesting the
    // download a second time.
    if (!node->m_file)
        node->m_file = FileOpenById(fileId, FILE_OPEN_READ, nullptr);
    if (!node->m_file || !FileIsReady(node->m_file))
        return false;
    node->m_ready = 1;
    // Otherwise the handle stays open in the node until FreeNodes. A later call with
    // closeWhenReady does not close it, because a ready node returns earlier.
    if (closeWhenReady) {
        FileClose(node->m_file);
        node->m_file = nullptr;
    }
    return true;
}

// A mask with bit e set for equip slot e, so 0x10 means only the helmet is missing. An invalid
// frame or one of another class gives 0.
uint32_t CharCreateDollGetMissing (FrameId doll) {
    uint32_t missing = 0;
    if (FrameIsValid(doll) && FrameHasClass(doll, CharCreateDollProc))
        FrameSendMsg(doll, DOLL_MSG_GET_MISSING, nullptr, &missing);
    return missing;
}

unsigned CharCreateDownloadGetSlots (FrameId indicator, uint32_t slots[], unsigned capacity) {
    if (!FrameIsValid(indicator) || !FrameHasClass(indicator, CharCreateDownloadProc))
        return 0;
    TArray<uint32_t> waiting;
    FrameSendMsg(indicator, INDICATOR_MSG_GET_SLOTS, nullptr, &waiting);
    for (unsigned i = 0; i < waiting.Count() && i < capacity; ++i)
        slots[i] = waiting[i];
    // The full count, even when it exceeds capacity: with three waiting and room for two, two
    // slots are written and 3 is returned. Callers must limit their own loop to capacity.
    return waiting.Count();
}

// Counts ready and pending files alike by walking the table; nodes leave it only at class shutdown
// or when the cache itself is destroyed.
unsigned CharCreateFileCacheCount () {
    unsigned count = 0;
    for (const CFileNode * node = s_files.m_table.Head(); node; node = s_files.m_table.Next(node))
        ++count;
    return count;
}
