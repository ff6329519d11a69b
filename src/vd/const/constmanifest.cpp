#include "vd/const/constmanifest.h"
#include "base/rtl/err.h"

// The test realm's catalogue (tests/realm/servers/filesrv.py): content base ids from
// 0x3001, the program file 0x20002. The start-up set holds the login library (base
// 0x3041, archive file 376457): a login needs it before anything else is fetched; and
// what the interface needs before its first screen: the form file and the art of the
// root frame and of the select, creation and loading screens (each stored under its own
// id; a card's picture missing when its page opens stays blank), the terms texts a login
// may show, and the composite data file, which needs the composite set's files: the
// select screen and the game view compose every character from them, and a part not yet
// stored is left out of the character for good; the pre-game scene's backdrop models, which it makes when
// it opens (a file still missing draws as the model placeholder); the agent views'
// art (selection rings, shadow blob, print atlases, overhead bar and target pointer) and
// click-to-move cursor, which they draw from their first frame; and the art of the
// heads-up display's agent panels (the stat bars' fills, frames, overlays and arrows, the
// ready dot, the selection panel's close button, the party and combo markers), which
// their classes load once as they register; the compass's art, which it loads as the
// HUD makes it (a texture missing then leaves the rose black for good); the skill images'
// art, whose frames atlas their class loads once (missing then, the bar's frames never
// draw); the NPC dialog's reply icons, likewise loaded once; and the material effects file, which the interface reads once as it starts (a
// model given an effect the table lacks draws as a wireframe).
static const uint32_t s_startup[]    = { 0x3001, 0x3002, 0x3003, 0x3004, 0x3005, 0x3006, 0x3007, 0x3008, 0x3041,
                                         96337, 143762, 144535, 8957, 134682, 134688, 134690, 134692, 134694, 106033,
                                         192402,
                                         // the game controls: dialogs, buttons, lists, tip boxes, borders
                                         134731, 134712, 158484, 293020, 293021, 134711, 134710, 134733, 134699,
                                         134700, 134702, 134703, 134704, 134705, 134707, 134708, 134709, 195338,
                                         164469, 143005, 284000, 134713, 134714, 134715, 300838, 144524, 156340,
                                         134696, 134697, 191395, 134698,
                                         // the start button, its list and icons, the weapon
                                         // slots' background and key digits, which the HUD
                                         // loads as it is made (one not yet stored draws as
                                         // the missing-texture placeholder)
                                         143780, 143778, 143781, 144758, 143032,
                                         // the login screen's art: logos, bottom bar, rating
                                         // border and matrix-card cell
                                         134737, 164309, 199311, 164426, 296233, 282827,
                                         // the select and creation screens' art: the cards'
                                         // frame, glow and faces (campaigns, play styles,
                                         // professions, sexes, select's map groups), the
                                         // selector's band and empty card, the info panel,
                                         // the state bar's marks and strip, the camera
                                         // help, the pick cells, label strip and body
                                         // scale; the edit boxes; the loading screen's
                                         // art (two pictures: the default one and region
                                         // 3's; its top bar; its progress bar)
                                         144533, 164424, 164307, 164397, 164398, 164400, 164402, 164404, 164406,
                                         164408, 164410, 164412, 164414, 164416, 164418, 164420, 164422, 164429,
                                         164431, 164441, 164443, 164445, 164447, 164449, 164451, 164453, 164455,
                                         164465, 164467, 164471, 164473, 175120, 200570, 205456, 205462, 205464,
                                         256670, 256672, 256674, 256676, 256678, 283980, 283982, 283984, 283986,
                                         293931, 296984, 164435, 164439, 164459, 164461, 164463, 134716, 134717,
                                         134761, 134773, 205455, 205420, 205424, 205423, 205425,
                                         // the terms texts of the terms table
                                         96400, 96401, 96402, 96403,
                                         // the game-data file
                                         0x7300,
                                         // the composite data file
                                         13290,
                                         // the pre-game scene's backdrop and its floor's texture
                                         301007, 301072, 300852, 300851, 229360, 164377, 301069, 301016, 301026,
                                         301100,
                                         // the agent views' rings, blob, print atlases, bar,
                                         // pointer and cursor
                                         9089, 9091, 9087, 87548, 191423, 95099, 104587, 9097,
                                         // the agent panels: the stat bars' fills, frames,
                                         // overlays and arrows; the ready dot, the close
                                         // button, the party and combo markers
                                         205426, 205427, 205428, 205429, 205430, 205431, 205432, 205433, 205434,
                                         205436, 205435, 205437, 205438, 205439, 205440, 205441, 31522, 301080,
                                         293019, 143004, 164481,
                                         // the compass, drawn from the map's first frame: the
                                         // rose's layers, the AI ring and its buttons, the
                                         // flag icons, dots, pings, quest marker and pulse,
                                         // arrows, flag cursors and the map picture's fallback
                                         143016, 143015, 143017, 256680, 256681, 256682, 50465, 50466, 50468,
                                         49225, 111829, 111831, 23867, 158487, 265536, 265538, 265540, 265542,
                                         9153,
                                         // the skill images' frames atlas and empty icon, which
                                         // their class loads once as it starts, the charge and
                                         // pending strips, the overlays and the badges
                                         265556, 265559, 265557, 265558, 265561, 265562, 265563, 265564,
                                         265570, 265571, 265572, 265573, 265574, 265578, 265579, 265580,
                                         265581, 265582,
                                         // the floating numbers' fonts, which the game view
                                         // loads once as it starts
                                         265565, 265566, 265567, 265568, 265569,
                                         // the groups' open/close button (the expand class
                                         // loads its images once as it registers: missing
                                         // then, no group header ever shows its button)
                                         193142,
                                         // the NPC dialog's reply icons (large and small),
                                         // which the reply class loads once as it registers
                                         // (missing then, no reply ever shows its icon)
                                         144536, 144537,
                                         // the party windows' image buttons (invite, ready,
                                         // mode, assist, commander) and their highlight,
                                         // each cut once as its class registers (missing
                                         // then, the button never draws: the invite button
                                         // was clickable and unseen)
                                         301079, 293027, 93156, 229442, 293022, 152636,
                                         // the small button's sheet (the guild roster's row
                                         // menus), cut once as its class registers: missing
                                         // then, no row ever shows its menu button
                                         151338,
                                         // the party search's relation icons, the battle
                                         // guide's icons, the observer's party buttons and
                                         // the tournament filter face's icons, cut once as
                                         // their classes register (missing then, no entry
                                         // ever shows its icon)
                                         265576, 283989, 158269, 283990,
                                         // the rows' highlights (hovered, selected, both),
                                         // which every selectable list row draws
                                         122679, 122681, 122683,
                                         // the feat board's medals, entries' and detail tip's,
                                         // which their classes cut once as they register
                                         // (missing then, no entry ever shows its medal)
                                         134550, 134551,
                                         // the inventory's art: the cells' backgrounds and
                                         // the material cells' icons, cut as the first cell
                                         // of each kind is made; the crafting window's
                                         // material icons, the storage tabs' and the
                                         // visibility choices' icons and backs, cut as their
                                         // classes register (missing then, none ever
                                         // shows); the trash
                                         157728, 157726, 199313, 143027, 277149, 157730, 157732,
                                         122676,
                                         // the vendor's bag buttons, cut once as their class
                                         // registers (missing then, no bag button ever shows)
                                         116978,
                                         // the tabards' overlay, read as a tabard is baked
                                         // (the guild roster's cape: without it the cape
                                         // draws nothing)
                                         107270,
                                         // the tabard page's emblem cell layout, the vendor's
                                         // arrow buttons and the colour picks' swatches, cut
                                         // once as their classes register (missing then, the
                                         // cells, arrows and swatches never draw)
                                         151361, 111776, 175123,
                                         // the guild services' icons, the unlock pages'
                                         // item-type and profession faces and their check
                                         // overlay, cut once as their classes register
                                         // (missing then, the icons and faces never draw)
                                         151360, 116980, 116979, 116981,
                                         // the build templates' storage menu entries'
                                         // backs and icons and the template list's entry
                                         // icons, cut once as their classes register
                                         // (missing then, none ever shows)
                                         143040, 143041, 143042,
                                         // the skill lists' toolbar option icons, cut
                                         // once as the toolbar's painter registers
                                         277156,
                                         // the doll's background, loaded as each doll is
                                         // made (missing then, the doll draws on black for
                                         // good); the slider's and the spinner's art (the
                                         // scrolling views' bars), cut once as their classes
                                         // register (missing then, never seen)
                                         122669, 122670, 134729, 205451, 134730, 205452, 134723,
                                         134724, 134725, 134726, 134727, 134728,
                                         // the doll icons' selected frame, loaded as an icon
                                         // is first selected (missing then, never drawn)
                                         257163,
                                         // the dropped item's sparkle and its texture, made
                                         // as an item shows (the model layer takes a file
                                         // still missing for a broken one)
                                         23098, 0x7240,
                                         // the item slots' art (frames, overlays, digits,
                                         // key labels, badge, pending mark), cut once as the item
                                         // image's class registers (with the heads-up
                                         // display's weapon bar): missing then, an empty
                                         // bag cell, cart slot or weapon slot draws no frame
                                         108152, 108154, 107278, 143031, 337391, 257172,
                                         // the attribute rank buttons, cut once as their
                                         // painter registers (missing then, no rank button
                                         // ever draws), and the factions' icons; the deck
                                         // builder's view toggle, cut as the first is made
                                         109042, 191406, 191408, 191412, 369945, 277152,
                                         // the book reader's pages, shadow strips and
                                         // buttons, drawn as a book opens
                                         274432, 274433, 274434, 274435, 274436, 274437, 274438,
                                         274439, 274440, 274441, 274442,
                                         // the book buttons' arts, cut once as their class
                                         // registers, and the album's cursor
                                         274460, 274461, 274462, 274463,
                                         // the material effects file
                                         206255 };
static const uint32_t s_standard[]   = { 0x3010, 0x3011, 0x3012, 0x3013, 0x3014, 0x3015, 0x3016, 0x3017 };
static const uint32_t s_background[] = { 0x3018, 0x3019, 0x301A, 0x301B };

const uint32_t * ConstManifestGet (unsigned manifest, unsigned * count) {
    ASSERT(count);
    switch (manifest) {
        case 0: *count = ARRSIZE(s_startup);    return s_startup;
        case 1: *count = ARRSIZE(s_standard);   return s_standard;
        case 2: *count = ARRSIZE(s_background); return s_background;
        default: ASSERT_SWITCH(manifest);
    }
}

static uint32_t s_stamp = 0x20002;

uint32_t ConstManifestGetStamp () {
    return s_stamp;
}

void ConstManifestSetStamp (uint32_t fileId) {
    s_stamp = fileId;
}
