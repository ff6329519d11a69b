// The re-authentication panel and the map thumbnail (see uireauth.h).
#include "vd/ui/uireauth.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vd/const/constmission.h"
#include "vd/download/download.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uierror.h"

namespace {

//===========================================================================
// Re-authentication panel
//===========================================================================
const TextId   TEXT_REAUTH          = 484;
const TextId   TEXT_REAUTH_BUTTON   = 485;
const uint32_t STYLE_REAUTH_BUTTON  = 0x324000;
const uint32_t STYLE_REAUTH_TEXT    = 0x24000;

// Both children are placed by fractions of the panel, so the create case of UiReauthProc must have
// made them first. In a 400 by 200 panel the text gets position (50, 90) and size 300 by 100. A
// button that measures 100 wide goes to x = (400 - 100) / 2 = 150 and y = 50, and it keeps its
// measured size whatever the panel's size is.
void ReauthLayout (FrameId frameId, float w, float h) {
    FrameSetRect(FrameGetChild(frameId, UI_REAUTH_CHILD_TEXT), { 0.125f * w, 0.45f * h }, { 0.75f * w, 0.5f * h });
    const FrameId button = FrameGetChild(frameId, UI_REAUTH_CHILD_BUTTON);
    FrameSizeF size;
    FrameMeasure(button, &size, { 0, 0 });
    FrameSetRect(button, { (w - size.w) / 2, 0.25f * h }, size);
}

// Handles two children: a click on the button opens the dialog, and the dialog's answer gives the
// button back. Notifications with other ids fall through both tests and change nothing.
void ReauthNotify (FrameId frameId, const FrameNotifyMsg & notify) {
    const FrameId button = FrameGetChild(frameId, UI_REAUTH_CHILD_BUTTON);
    if (notify.childCode == UI_REAUTH_CHILD_BUTTON && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
        // A click that arrives while a dialog is still a child must not create a second one under
        // the same child code.
        if (FrameGetChild(frameId, UI_REAUTH_CHILD_DIALOG))
            return;
        FrameEnable(button, false);
        UiErrorCreateRetry(frameId, UI_REAUTH_CHILD_DIALOG);
    }
    else if (notify.childCode == UI_REAUTH_CHILD_DIALOG && (notify.notifyId == UI_ERROR_NOTIFY_DONE
             || notify.notifyId == UI_ERROR_NOTIFY_OTHER)) {
        // The dialog ends itself after either answer: the button must not stay disabled.
        FrameEnable(button, true);
    }
}

//===========================================================================
// Thumbnail
//===========================================================================
const uint32_t STYLE_PICTURE        = 128;
const int      LAYER_PICTURE        = 1;
// The caption names the picture over it: drawn above the picture's layer, not hidden by it.
const int      LAYER_CAPTION        = 2;
const uint32_t STYLE_CAPTION        = 0xA4080;
const TextId   TEXT_CAPTION         = 691;
const unsigned CAPTION_TEXT_STYLE   = 8;
const uint32_t CAPTION_COLOR        = 0xFFE6E6E6;
const uint32_t PICTURE_DOWNLOAD     = DOWNLOAD_FLAG_HIGH_PRIORITY;
const uint32_t PICTURE_OP           = 7;
const uint32_t PICTURE_TEX_FLAGS    = 402;
const uint32_t PICTURE_MATERIAL_FLAGS = 0x3E0;
const FrameSizeF PICTURE_SIZE       = { 256, 256 };

// Used by CThumb::OnCreate for the first map and by ThumbPre for later ones. A material is built
// for the picture child on each call, from the map's file or, when UiCtlThumbPictureFile answers
// 0, from one solid colour, so an unknown map replaces the previous picture instead of leaving it
// on show.
void ShowPicture (FrameId frameId, uint32_t mapId) {
    const FrameId picture = FrameGetChild(frameId, UI_CTLTHUMB_CHILD_PICTURE);
    if (!picture)
        return;
    const uint32_t fileId = UiCtlThumbPictureFile(mapId);
    HGrMaterial material = nullptr;
    if (fileId) {
        // The file is requested before the texture is created from its path, since it may not be
        // in the local archive yet.
        DownloadFiles(1, &fileId, PICTURE_DOWNLOAD);
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(fileId, path);
        HGrTexture texture = GrTextureCreateFromFile(path, 0);
        const uint32_t op = PICTURE_OP;
        const uint32_t texFlags = PICTURE_TEX_FLAGS;
        material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, PICTURE_MATERIAL_FLAGS, 0);
        // This function owns the handles it creates: the texture goes once the material has been
        // built from it, the material once the image message has been sent. An early return added
        // between these steps would leak them.
        GrTextureDestroy(texture);
    }
    else
        material = GrBuildSolidMaterialEx(UI_CTLTHUMB_NO_PICTURE, PICTURE_MATERIAL_FLAGS, 0);
    ASSERT(material);
    CtlImgImage image = { material, { 1, 1 }, { 0, 0 }, PICTURE_SIZE };
    FrameSendMsg(picture, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    GrMaterialDestroy(material);
}

// The instance keeps no map id of its own: the current picture lives in the picture child, and a
// later change goes through ThumbPre without touching this object.
class CThumb : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // On creation the data points at the create param, and the param's pointer value is itself
        // the map id, hence one dereference before the casts. ThumbPre gets the id directly as its
        // data pointer.
        const uint32_t mapId = (uint32_t)(uintptr_t)*(void * const *)data;
        // Asking for all the bits returns the frame's whole style word, from which the two opt-out
        // styles are tested below.
        const uint32_t styles = FrameTestStyles(m_frameId, ~0u);
        const FrameId picture = FrameCreate(m_frameId, STYLE_PICTURE, UI_CTLTHUMB_CHILD_PICTURE, CtlImgProc, nullptr,
            nullptr);
        FrameSetLayer(picture, LAYER_PICTURE);
        if (!(styles & UI_CTLTHUMB_STYLE_NO_BORDER))
            FrameAddClass(picture, UiCtlBorderProc, UI_CTLBORDER_OVERLAY);
        if (!(styles & UI_CTLTHUMB_STYLE_NO_CAPTION)) {
            CtlTextCreateParam param = { TextFromId(TEXT_CAPTION) };
            const FrameId caption = FrameCreate(m_frameId, STYLE_CAPTION, UI_CTLTHUMB_CHILD_CAPTION, CtlTextProc,
                &param, nullptr);
            FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
            FrameSetLayer(caption, LAYER_CAPTION);
            const uint32_t color = CAPTION_COLOR;
            FrameSendMsg(caption, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
        }
        // MISSIONS is the id that stands for no map yet; the picture child then stays without an
        // image until UI_CTLTHUMB_MSG_SET_MAP arrives.
        if (mapId != MISSIONS)
            ShowPicture(m_frameId, mapId);
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    }
    void OnMeasure (void * data) override {
        // Answers with a square as large as the offered space allows: an offer of 300 by 200 gives
        // 200 by 200.
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float side = std::min(measure.width, measure.height);
        *measure.answer = { side, side };
    }
};

// Sees messages ahead of the CThumb instance. True means the message is finished, with its answer
// set to 0; false leaves it to the instance.
bool ThumbPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != UI_CTLTHUMB_MSG_SET_MAP)
        return false;
    ShowPicture(hdr.frameId, (uint32_t)(uintptr_t)data);
    *answer = 0;
    return true;
}

} // namespace

uint32_t UiCtlThumbPictureFile (uint32_t mapId) {
    // Map 0 has a fixed file and does not go through the client data table.
    if (mapId == 0)
        return UI_CTLTHUMB_FILE_MAP0;
    // Must come before the table lookup below, which is indexed by the id. The id is unsigned, so
    // a negative number sent as an id becomes a very large one and is refused here too.
    if (mapId >= CONST_MAPS) {
        LogMsg(2, "Map thumbnail of map %u, outside the map table: no picture", mapId);
        return 0;
    }
    return ConstMissionGetClientData(mapId).pictureFileId;
}

uint32_t UiReauthProc (const FrameMsgHdr & hdr, void * data, void * result) {
    (void)result;
    switch (hdr.msgId) {
        // The panel keeps no state: a plain procedure.
        case FRAME_MSG_CREATE: {
            CtlBtnCreateParam button = { TextFromId(TEXT_REAUTH_BUTTON) };
            FrameCreate(hdr.frameId, STYLE_REAUTH_BUTTON, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc, &button, nullptr);
            CtlTextCreateParam text = { TextFromId(TEXT_REAUTH) };
            FrameCreate(hdr.frameId, STYLE_REAUTH_TEXT, UI_REAUTH_CHILD_TEXT, CtlTextProc, &text, nullptr);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            ReauthNotify(hdr.frameId, *(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            ReauthLayout(hdr.frameId, layout.width, layout.height);
            return 0;
        }
        default:
            return 0;
    }
}

uint32_t UiCtlThumbProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CThumb, ThumbPre>(hdr, data, result);
}
