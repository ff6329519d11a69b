#!/usr/bin/env python3
"""Writes the client's form file: named placement templates of child frames.

The file is a profile text file: UTF-16 little-endian beginning with its byte-order
mark, one section per form named by the form's name, lines ended by CR LF. In a
section, key "DefSize" gives the design width and height; every other key names a
control (a child frame of that name) with the values, separated by commas:
  x, y (signed, design units from the form's top-left corner, y downward),
  width, height (0: the frame keeps its own size along that axis),
  anchoring letters (B bottom, L left, R right, T top, S relative to the screen),
  minimum width, minimum height.
With L and R a control stretches with its parent; with R alone it keeps its distance
from the right edge; with neither it keeps its offset from the centre (and likewise
T and B vertically). A section ends with an empty line.

  gen_forms.py OUT        writes the realm's form file (archive file 96337) to OUT
"""

import sys

FORM_FILE_ID = 96337
DESIGN = (1024, 768)

GM_VIEW_HUD = [
    ("StatHealth", 312, 690, 400, 22, "B"),
    ("StatEnergy", 312, 716, 400, 22, "B"),
    ("Target", 362, 8, 300, 60, "T"),
    ("StClock", 904, 4, 110, 20, "RT"),
    ("WeaponBar", 200, 706, 104, 32, "B"),
    ("StartMenuBar", 930, 737, 84, 21, "RB"),
    # Empty until the game server shows something: the mission's cards under the Target
    # panel, its progress bars on the left, the damage rows on the right under the
    # compass, the bundle button beside the weapon bar.
    ("MissionStatus", 312, 74, 400, 120, "T"),
    ("MissionProgress", 8, 200, 260, 150, "L"),
    ("DamageMonitor", 764, 280, 252, 200, "R"),
    ("Bundle", 90, 706, 100, 30, "B"),
    # The skill bar's eight slots of 50 in one row, above the experience bar.
    ("SkillBar", 312, 626, 400, 50, "B"),
    # The own long activation's bar: centred over the skill bar, 4 above it, 300 wide and
    # as high as the warm-up would measure itself at that width (0.08 of it).
    ("SkillWarmup", 362, 598, 300, 24, "B"),
    # The target's skills in use, right of the Target panel: a skill's icon with its bar
    # beside it.
    ("SkillMonitor", 668, 8, 200, 40, "T"),
    # The experience bar: a thin strip just above the health bar.
    ("LevelProgress", 312, 680, 400, 8, "B"),
    # The compass at the right, over the skyline, 1.1 times as tall as wide.
    ("Compass", 904, 150, 110, 121, "RT"),
    # An outpost's district chooser in the upper-left corner, as wide as its longest
    # entry, clear of the chat's edit line along the bottom.
    ("District", 8, 8, 0, 0, "LT"),
    # The party window at the left under the mission's progress bars, 300 wide (its
    # content fills the width it is given, so the form sets it) and as tall as its
    # content asks, clear of the Target panel and of the start button.
    ("Party", 8, 360, 300, 0, "LT"),
    # The book reader (the game view's "Book"): an album's spread of 512 x 450 in the middle.
    ("Book", 256, 150, 0, 0, "LT"),
]
# The floating dialogs by the names the game view gives them.
GM_VIEW_DIALOG_NAMES = (
    ["AgentCommander%d" % n for n in range(7)]
    + ["Announcement", "Attributes", "AutoTourn", "DeckBuilder", "Dye", "FeatBoard", "Friends", "Guild",
       "HairStyle", "HelpGuide", "Inventory", "InvAccount", "InvAggregate", "InvAuxiliary", "InvEquipSet",
       "InvUpgrade", "MapWindow", "MercenaryRoster", "NPCInteract", "ObserveSelect", "PartyBattle",
       "PartyMinions", "PartySearch", "PetCommanderPlayer"]
    + ["PetCommanderHero%d" % n for n in range(7)]
    + ["PvpItemCreate", "Quest", "Salvage", "ScoreChart", "SelectMission", "DlgSkillCapture", "DlgSkillPlace",
       "SkillTome", "TempltCodeEquip", "TempltCodeSkill", "TempltLoadEquip", "TempltLoadSkill", "TempltManage",
       "TempltSaveEquip", "TempltSaveSkill", "DlgTrade", "Vendor", "Vote"])
# The dialogs that do not measure themselves take their size from the form (the help
# guide: its search row and the lists of links above it); the others 0 x 0, their own.
GM_VIEW_DIALOG_SIZES = {"HelpGuide": (300, 500), "Guild": (420, 400)}
# The party search window: its header and advertisement rows, the tabs and the buttons.
GM_VIEW_DIALOG_SIZES["PartySearch"] = (640, 420)
# The battle guide: its list of battles, the team name row and the buttons below.
GM_VIEW_DIALOG_SIZES["PartyBattle"] = (440, 400)
GM_VIEW_DIALOGS = [(name, 60 + 12 * (n % 20), 60 + 12 * (n % 20)) + GM_VIEW_DIALOG_SIZES.get(name, (0, 0)) + ("LT",)
                   for n, name in enumerate(GM_VIEW_DIALOG_NAMES)]
# The inventory window stacks the hero selector, the equipment pane, the bags bar and an
# open bag: most of the screen's height, so it opens at the top rather than in the cascade.
GM_VIEW_DIALOGS = [(name, x, 8 if name == "Inventory" else y) + tuple(rest) for name, x, y, *rest in GM_VIEW_DIALOGS]
# The trade view opens the inventory beside it (the items are dragged from its bags): the
# trade window opens right of it, not under it.
GM_VIEW_DIALOGS = [(name, 580, 120) + tuple(rest) if name == "DlgTrade" else (name, x, y) + tuple(rest)
                   for name, x, y, *rest in GM_VIEW_DIALOGS]
# The stylist and the mercenary roster are most of the screen's height: they open near
# the top.
GM_VIEW_DIALOGS = [(name, x, 40 if name in ("HairStyle", "MercenaryRoster") else y) + tuple(rest)
                   for name, x, y, *rest in GM_VIEW_DIALOGS]
# The trade's placements: the prompt at the top middle; the inventory at the left edge
# under the district chooser, the trade right of it (the inventory is under 300 wide)
# under the mission's status.
GM_VIEW_TRADE_PROMPT = [("DlgTrade", 362, 130, 0, 0, "LT") if c[0] == "DlgTrade" else c for c in GM_VIEW_DIALOGS]
GM_VIEW_TRADE = [("DlgTrade", 300, 130, 0, 0, "LT") if c[0] == "DlgTrade" else
                 ("Inventory", 8, 48, 0, 0, "LT") if c[0] == "Inventory" else c for c in GM_VIEW_DIALOGS]

# The top of a skill card, in both its forms.
SKILL_CARD_TOP = [
    ("ImgIcon", 4, 4, 52, 52, "LT"),
    ("TxtName", 60, 6, 144, 20, "LRT"),
    ("SkillStat1", 208, 6, 36, 20, "RT"),
    ("SkillStat2", 244, 6, 36, 20, "RT"),
    ("SkillStat3", 280, 6, 36, 20, "RT"),
    ("SkillStat4", 316, 6, 36, 20, "RT"),
]
# The client's forms: (name, design size, [(control, x, y, width, height, letters)]).
FORMS = [
    ("SCREEN", DESIGN, [
        ("Root", 0, 0, 1024, 768, "LRTB"),
    ]),
    ("UiRoot", DESIGN, [
        ("Game", 0, 0, 1024, 768, "LRTB"),
        ("BtnMin", 955, 2, 21, 21, "RT"),
        ("BtnRestore", 978, 2, 21, 21, "RT"),
        ("BtnExit", 1001, 2, 21, 21, "RT"),
        ("RatingKorea", 10, 10, 256, 128, "LT"),
    ]),
    # The root while the options window is open: the root's own controls and the window.
    ("UiOptions", DESIGN, [
        ("Game", 0, 0, 1024, 768, "LRTB"),
        ("BtnMin", 955, 2, 21, 21, "RT"),
        ("BtnRestore", 978, 2, 21, 21, "RT"),
        ("BtnExit", 1001, 2, 21, 21, "RT"),
        ("RatingKorea", 10, 10, 256, 128, "LT"),
        ("Options", 192, 64, 640, 640, ""),
    ]),
    ("UiPregame", DESIGN, [
        ("PregameText", 212, 334, 600, 100, ""),
        ("ActFrLogin", 0, 0, 1024, 768, "LRTB"),
        ("UiCharSelect", 0, 0, 1024, 768, "LRTB"),
    ]),
    # Character select: the cards and the slot count above the bottom bar (from 704 down),
    # the selected character's panel on the left, the account's buttons along the bar,
    # play and create on its right.
    ("UiCharSelect", DESIGN, [
        ("Title", 312, 14, 400, 40, "T"),
        ("TxtAcctRestrict", 262, 14, 500, 60, "T"),
        ("Info", 20, 90, 280, 170, "LT"),
        ("TxtCharRestrict", 20, 270, 280, 60, "LT"),
        ("Sort", 764, 20, 250, 26, "RT"),
        ("Purchase", 764, 60, 250, 120, "RT"),
        ("Selector", 0, 420, 1024, 260, "LRB"),
        ("SlotCount", 430, 682, 164, 20, "B"),
        ("Logout", 10, 724, 120, 34, "LB"),
        ("EditAcct", 140, 724, 120, 34, "LB"),
        ("CharDelete", 270, 724, 120, 34, "LB"),
        ("CharRename", 400, 724, 120, 34, "LB"),
        ("StatusOverride", 634, 728, 120, 26, "RB"),
        ("CharCreate", 764, 724, 120, 34, "RB"),
        ("CharCreateNoChar", 764, 724, 120, 34, "RB"),
        ("Play", 894, 724, 120, 34, "RB"),
        ("PlayNoChar", 894, 724, 120, 34, "RB"),
    ]),
    # The login screen: its dialogs centred, the bar along the bottom.
    ("ActFrLogin", DESIGN, [
        ("BottomBar", 0, 704, 1024, 64, "LRB"),
        ("HideUi", 10, 724, 120, 34, "LB"),
        ("OptionsBtn", 894, 724, 120, 34, "RB"),
        ("RatingKorea", 10, 10, 85, 128, "LT"),
        ("RatingKoreaReason", 105, 10, 89, 128, "LT"),
        ("RatingKoreaTxt", 204, 60, 300, 40, "LT"),
        ("Login", 352, 280, 320, 420, ""),
        ("Eula", 192, 124, 640, 520, ""),
        ("MatrixCard", 222, 174, 580, 420, ""),
        ("ChooseAccount", 292, 214, 440, 340, ""),
        # The announcements at the lower left, left of the login dialog and above the bar.
        ("Motd", 16, 440, 320, 256, "LB"),
    ]),
    # The announcements panel: its title, the list of items under it.
    ("Motd", (320, 256), [
        ("Announce", 0, 0, 288, 20, "LRT"),
        ("List", 0, 24, 288, 200, "LRTB"),
    ]),
    ("ActDlgLogin", (320, 420), [
        ("Login", 10, 10, 300, 200, "LRT"),
        ("BtnLogin", 100, 220, 120, 34, "T"),
        ("TxtTerritory", 20, 264, 120, 20, "LT"),
        ("DrpTerritory", 150, 262, 150, 24, "LRT"),
        ("BtnCreate", 20, 296, 280, 20, "LRT"),
        ("BtnForgot", 20, 320, 280, 20, "LRT"),
        ("BtnNetDiag", 20, 344, 280, 20, "LRT"),
        ("UrlSupport", 20, 368, 280, 20, "LRT"),
    ]),
    ("ActCtlLogin", (300, 200), [
        ("TxtAccount", 0, 0, 300, 18, "LRT"),
        ("EditAccount", 0, 20, 300, 26, "LRT"),
        ("BtnRemember", 0, 48, 300, 20, "LRT"),
        ("TxtPassword", 0, 72, 300, 18, "LRT"),
        ("EditPassword", 0, 92, 300, 26, "LRT"),
        ("TxtSecurityTitle", 0, 122, 300, 18, "LRT"),
        ("TxtSecurityDesc", 0, 142, 300, 18, "LRT"),
        ("EditSecurity", 0, 164, 300, 26, "LRT"),
    ]),
    ("ActDlgAuth", (320, 300), [
        ("TxtTitle", 10, 10, 300, 24, "LRT"),
        ("CtlLogin", 10, 40, 300, 200, "LRT"),
        ("BtnLogin", 60, 250, 120, 34, "RB"),
        ("BtnCancel", 190, 250, 120, 34, "RB"),
    ]),
    ("ActDlgEula", (640, 520), [
        ("TxtTitle", 20, 10, 600, 24, "LRT"),
        ("TxtEula", 20, 40, 600, 420, "LRTB"),
        ("BtnAccept", 370, 470, 120, 34, "RB"),
        ("BtnDecline", 500, 470, 120, 34, "RB"),
    ]),
    # The reconnect dialog: the icon left of the message, the countdown left of Yes.
    ("DlgReconnect", (420, 190), [
        ("ImgIcon", 20, 30, 64, 64, "LT"),
        ("TxtMessage", 100, 30, 300, 90, "LRT"),
        ("TxtTimer", 130, 144, 44, 20, "RB"),
        ("BtnYes", 180, 136, 110, 34, "RB"),
        ("BtnNo", 296, 136, 110, 34, "RB"),
    ]),
    # The skill placement dialog: the title and the learned line over the skill's card,
    # the no-room line over the eight slot icons in their border, the later line, and
    # the two buttons in the bottom right; without the later line for a skill not owned.
    ("GmSkillPlace", (400, 340), [
        ("TxtTitle", 20, 14, 360, 24, "LRT"),
        ("TxtLearned", 20, 40, 360, 20, "LRT"),
        ("SkillInfo", 20, 64, 360, 120, "LRT"),
        ("TxtNoRoom", 20, 190, 360, 20, "LRT"),
        ("IconBorder", 20, 236, 360, 52, "LT"),
    ] + [("SkillIcon%d" % (n + 1), 24 + 44 * n, 240, 44, 44, "LT") for n in range(8)] + [
        ("TxtLater", 20, 292, 230, 20, "LB"),
        ("BtnEquip", 150, 300, 110, 34, "RB"),
        ("BtnCancel", 270, 300, 110, 34, "RB"),
    ]),
    ("GmSkillPlace-NotOwned", (400, 340), [
        ("TxtTitle", 20, 14, 360, 24, "LRT"),
        ("TxtLearned", 20, 40, 360, 20, "LRT"),
        ("SkillInfo", 20, 64, 360, 120, "LRT"),
        ("TxtNoRoom", 20, 190, 360, 20, "LRT"),
        ("IconBorder", 20, 236, 360, 52, "LT"),
    ] + [("SkillIcon%d" % (n + 1), 24 + 44 * n, 240, 44, 44, "LT") for n in range(8)] + [
        ("BtnEquip", 150, 300, 110, 34, "RB"),
        ("BtnCancel", 270, 300, 110, 34, "RB"),
    ]),
    # A collapsible group's header: the expand button at the left, the name beside it
    # across the rest; its design height is the header's height in a list.
    ("UiCtlGroupHeader", (300, 20), [
        ("CheckOpen", 2, 2, 16, 16, "LT"),
        ("TxtName", 22, 0, 278, 20, "LRT"),
    ]),
    # A skill list's card: the icon in the top left, the name beside it, the stat badges
    # along the top right (upkeep, cost, activation, recharge), the description below;
    # with a tag ("Known") the tag takes a line under the name.
    ("GmCtlSkList-Description-NoTag", (360, 120), SKILL_CARD_TOP + [
        ("TxtDesc", 60, 32, 296, 84, "LRTB"),
    ]),
    ("GmCtlSkList-Description-Tag", (360, 120), SKILL_CARD_TOP + [
        ("TxtTag", 60, 28, 148, 18, "LT"),
        ("TxtDesc", 60, 50, 296, 66, "LRTB"),
    ]),
    # The game view's heads-up display: the character's health and energy bars at the
    # bottom middle, the selected agent's panel at the top middle, the clock in the top
    # right corner, the weapon bar left of the bars (one row of four slots 32 high), the
    # start button in the lower right corner.
    ("GmView", DESIGN, GM_VIEW_HUD),
    # The game view once a floating dialog has opened: the heads-up display as above and
    # the dialogs, each at its own place of a cascade down from the top left, natural size.
    ("GmView-Dialog", DESIGN, GM_VIEW_HUD + GM_VIEW_DIALOGS),
    # Once the party window has opened: the same, the party window at its place (the
    # dialogs kept where they are).
    ("GmView-Party", DESIGN, GM_VIEW_HUD + GM_VIEW_DIALOGS),
    # A trade: the invitation above the middle; once viewed, the inventory at the left
    # edge and the trade beside it, so that items drag from one into the other (the other
    # dialogs kept where they are).
    ("GmView-Trade-Prompt", DESIGN, GM_VIEW_HUD + GM_VIEW_TRADE_PROMPT),
    ("GmView-Trade", DESIGN, GM_VIEW_HUD + GM_VIEW_TRADE),
    # The gold edit: platinum and gold side by side, each box with its coin and spinner,
    # kept at the right edge of what the edit is given.
    ("GmGoldEdit", (190, 24), [
        ("EditPlat", 0, 0, 44, 24, "RT"),
        ("IconPlat", 46, 4, 16, 16, "RT"),
        ("SpinPlat", 64, 0, 14, 24, "RT"),
        ("EditGold", 84, 0, 70, 24, "RT"),
        ("IconGold", 156, 4, 16, 16, "RT"),
        ("SpinGold", 174, 0, 14, 24, "RT"),
    ]),
    # The loading screen: the map's name centred above the bottom, the game server's
    # address at the right end of the top bar (the progress bar and its texts, which the
    # screen places itself, take the bottom); the bar along the top is 128 high.
    ("Loading", DESIGN, [
        ("Mission", 212, 650, 600, 40, "B"),
        ("ServerIp", 774, 100, 240, 20, "RT"),
    ]),
    # The store's pages: the top bar over the rows the backdrop leaves open, the logo and
    # the tabs on it, the navigation bar and the buttons along the bottom, the pages
    # between.
    ("Store-Base", DESIGN, [
        ("TopBar", 0, 0, 1024, 105, "LRT"),
        ("Logo", 10, 10, 300, 85, "LT"),
        ("Categories", 624, 60, 300, 40, "RT"),
        ("BtnShopPrev", 330, 60, 120, 34, "LT"),
        ("Store", 0, 105, 1024, 603, "LRTB"),
        ("StartPage", 112, 120, 800, 560, ""),
        ("Promo", 112, 120, 800, 560, ""),
        ("Checkout", 112, 110, 800, 580, ""),
        ("Confirm", 212, 160, 600, 440, ""),
        ("CreateLogin", 212, 120, 600, 560, ""),
        ("CreateNew", 212, 120, 600, 560, ""),
        ("LinkExisting", 262, 160, 500, 400, ""),
        ("PhonePayment", 112, 120, 800, 560, ""),
        ("Warning", 212, 694, 600, 24, "B"),
        ("NavBar", 0, 728, 1024, 40, "LRB"),
        ("BtnPrev", 10, 724, 120, 34, "LB"),
        ("BtnCancel", 764, 724, 120, 34, "RB"),
        ("BtnNext", 894, 724, 120, 34, "RB"),
        ("CheckoutNext", 894, 724, 120, 34, "RB"),
        ("NewNext", 894, 724, 120, 34, "RB"),
        ("LoginNext", 894, 724, 120, 34, "RB"),
    ]),
]


# Character creation, a form a step (the wizard names its step's form): the title at the
# top, the step's page in the middle, the state bar along the bottom with Back on its left
# and Next (Create on the last step) on its right, as on character select.
CREATION_BAR = [
    ("StateTitle", 312, 14, 400, 40, "T"),
    ("State", 0, 704, 1024, 64, "LRB"),
    ("StateCancel", 10, 724, 120, 34, "LB"),
    ("StatePrev", 10, 724, 120, 34, "LB"),
    ("StateNext", 894, 724, 120, 34, "RB"),
    ("StateCreate", 894, 724, 120, 34, "RB"),
]
CREATION_DOLL = ("Doll", 312, 60, 400, 640, "TB")
FORMS += [(name, DESIGN, CREATION_BAR + pages) for name, pages in (
    # The campaign, profession and sex cards over the lower part of the scene.
    ("CharCreate-StateChapterSelection", [("Chapter", 0, 370, 1024, 320, "LRB")]),
    ("CharCreate-StateProfession", [("Profession", 0, 370, 1024, 320, "LRB")]),
    ("CharCreate-StateSex", [("Sex", 0, 370, 1024, 320, "LRB")]),
    # The pick grids on both sides of the character.
    ("CharCreate-StateAppearance", [("Appearance", 0, 60, 1024, 640, "LRTB"), CREATION_DOLL]),
    # The colours of the equipment on the left, the body scale on the right.
    ("CharCreate-StateBody", [("ItemColor", 0, 60, 300, 640, "LTB"), ("BodyScale", 724, 90, 280, 120, "RT"),
                              CREATION_DOLL]),
    # The name on the left, the camera help at the lower right.
    ("CharCreate-StateName", [("Name", 20, 90, 300, 320, "LT"), ("CameraHelp", 724, 560, 280, 120, "RB"),
                              CREATION_DOLL]),
)]


# The world map's travel dialog: the map's title over its thumbnail (the holding guild's
# tabard in the thumbnail's corner), the description below, then for a harbour its ports,
# the district chooser (none for a guild hall) and the buttons along the bottom.
TRAVEL_TOP = [
    ("TxtTitle", 10, 8, 280, 24, "LRT"),
    ("BorderThumb", 10, 36, 280, 150, "LT"),
    ("ImgThumb", 14, 40, 272, 142, "LT"),
    ("TabardAlliance", 238, 40, 48, 60, "RT"),
    ("TxtDesc", 10, 192, 280, 120, "LRTB"),
]
FORMS += [
    ("GmMapInfo", (300, 400), TRAVEL_TOP + [
        ("District", 10, 320, 280, 26, "LRB"),
        ("BtnCancel", 10, 360, 130, 30, "LB"),
        ("BtnTravel", 160, 360, 130, 30, "RB"),
    ]),
    ("GmMapInfo-GuildHall", (300, 370), TRAVEL_TOP + [
        ("BtnCancel", 10, 330, 130, 30, "LB"),
        ("BtnTravel", 160, 330, 130, 30, "RB"),
    ]),
    ("GmMapInfo-UsingPortList", (300, 520), TRAVEL_TOP + [
        ("GapPorts", 10, 316, 280, 6, "LRB"),
        ("TxtPorts", 10, 324, 280, 22, "LRB"),
        ("ListPorts", 10, 348, 280, 84, "LRB"),
        ("District", 10, 440, 280, 26, "LRB"),
        ("BtnCancel", 10, 480, 130, 30, "LB"),
        ("BtnTravel", 160, 480, 130, 30, "RB"),
    ]),
]

# The game view's forms while a merchant's window is open: the heads-up display and the
# dialogs as "GmView-Dialog" places them, the vendor window 410 x 500 at its place of the
# cascade; the big layout of the guild registration and tabard services 640 x 560.
GM_VIEW_VENDOR = [("Vendor", x, y, 410, 500, "LT") if name == "Vendor" else (name, x, y) + tuple(rest)
                  for name, x, y, *rest in GM_VIEW_DIALOGS]
GM_VIEW_VENDOR_BIG = [("Vendor", x, y, 640, 560, "LT") if name == "Vendor" else (name, x, y) + tuple(rest)
                      for name, x, y, *rest in GM_VIEW_DIALOGS]
# The buy page: the goods' list over the selected one's detail, the help line, the gold
# on hand and the buttons along the bottom; a list entry: its image, name and price in a
# row; the detail: a larger image, name and description beside it, the amount and the
# total along its bottom.
FORMS += [
    ("GmView-Vendor", DESIGN, GM_VIEW_HUD + GM_VIEW_VENDOR),
    ("GmView-Vendor-Big", DESIGN, GM_VIEW_HUD + GM_VIEW_VENDOR_BIG),
    ("VnBuy", (370, 410), [
        ("ListItems", 10, 10, 350, 170, "LRTB"),
        ("Detail", 10, 188, 350, 104, "LRB"),
        ("TxtHelp", 10, 298, 350, 30, "LRB"),
        ("TxtGold", 10, 334, 150, 24, "LB"),
        ("GoldInv", 170, 334, 190, 24, "RB"),
        ("BtnBuy", 10, 370, 165, 30, "LB"),
        ("BtnExit", 195, 370, 165, 30, "RB"),
    ]),
    ("VnBuy-Item", (330, 40), [
        ("Selection", 0, 0, 330, 40, "LRTB"),
        ("ImgItem", 4, 4, 32, 32, "LT"),
        ("TxtName", 44, 10, 176, 22, "LT"),
        ("Gold", 224, 8, 100, 24, "RT"),
    ]),
    ("VnBuy-Item-Detail", (350, 104), [
        ("ImgItem", 6, 6, 64, 64, "LT"),
        ("TxtName", 80, 6, 264, 24, "LT"),
        ("TxtDesc", 80, 32, 264, 38, "LT"),
        ("QuantityEdit", 80, 74, 150, 26, "LB"),
        ("Gold", 234, 74, 110, 26, "RB"),
    ]),
    ("VnQuantity", (150, 26), [
        ("TxtLabel", 0, 3, 70, 20, "LT"),
        ("Edit", 72, 0, 50, 26, "LT"),
        ("Spinner", 124, 0, 24, 26, "LT"),
    ]),
]

# The trader that buys (its sell page): the player's items by bag under their bag buttons,
# the quoted item's detail in its box, the two help lines and the buttons along the
# bottom; a row: its image, name and count of batches, the price label (or the price once
# known) at the right; the detail: a larger image, name, description and the quote.
TRADE_SELL_ROW = [
    ("Selection", 0, 0, 330, 40, "LRTB"),
    ("ImgItem", 4, 4, 32, 32, "LT"),
    ("TxtName", 44, 3, 176, 18, "LT"),
    ("TxtGoldLabel", 224, 3, 100, 16, "RT"),
    ("TxtGoldUnknown", 224, 21, 100, 16, "RT"),
    ("Gold", 224, 16, 100, 22, "RT"),
]
FORMS += [
    ("VnTradeSell", (370, 410), [
        ("PlayerInventory", 10, 10, 350, 200, "LRTB"),
        ("QuoteBackground", 10, 216, 350, 90, "LRB"),
        ("ItemDetail", 14, 219, 342, 84, "LRB"),
        ("TxtHelp", 10, 312, 350, 20, "LRB"),
        ("TxtHelpQuote", 10, 336, 350, 20, "LRB"),
        ("BtnRequestQuote", 10, 370, 110, 30, "LB"),
        ("BtnSell", 130, 370, 110, 30, "LB"),
        ("BtnExit", 250, 370, 110, 30, "RB"),
    ]),
    ("VnPlayerInventory", (350, 200), [
        ("BagSelect", 0, 0, 350, 34, "LRT"),
        ("ListItems", 0, 38, 350, 130, "LRTB"),
        ("TxtGold", 0, 174, 150, 24, "LB"),
        ("GoldInv", 160, 174, 190, 24, "RB"),
    ]),
    ("VnTradeSell-Item", (330, 40), TRADE_SELL_ROW + [("TxtQuantity", 44, 21, 176, 16, "LT")]),
    ("VnTradeSell-Item-NonStackable", (330, 40), TRADE_SELL_ROW),
    ("VnTradeSell-Item-Detail", (342, 84), [
        ("ImgItem", 4, 4, 64, 64, "LT"),
        ("TxtName", 76, 4, 262, 22, "LT"),
        ("TxtDesc", 76, 28, 262, 28, "LT"),
        ("Gold", 220, 56, 118, 24, "RB"),
    ]),
]

# The item unlock page's entries (the page places its own parts): a row of the list, its
# image and name, the tag at the right once the account has the item; the selected item's
# detail with a larger image, its name (and tag) and description. The entries measure by
# these sizes: without them a row has no height.
UNLOCK_ITEM_ROW = [
    ("Selection", 0, 0, 330, 40, "LRTB"),
    ("ImgItem", 4, 4, 32, 32, "LT"),
]
UNLOCK_ITEM_DETAIL = [
    ("ImgItem", 6, 6, 64, 64, "LT"),
    ("TxtDesc", 80, 34, 264, 64, "LRTB"),
]
FORMS += [
    ("VnUnlockItem-Item", (330, 40), UNLOCK_ITEM_ROW + [("TxtName", 44, 10, 280, 22, "LRT")]),
    ("VnUnlockItem-Item-Unlocked", (330, 40), UNLOCK_ITEM_ROW + [
        ("TxtName", 44, 10, 176, 22, "LRT"),
        ("TxtTag", 224, 10, 100, 22, "RT"),
    ]),
    ("VnUnlockItem-Item-Detail", (350, 104), UNLOCK_ITEM_DETAIL + [("TxtName", 80, 6, 264, 24, "LRT")]),
    ("VnUnlockItem-Item-Unlocked-Detail", (350, 104), UNLOCK_ITEM_DETAIL + [
        ("TxtName", 80, 6, 158, 24, "LRT"),
        ("TxtTag", 244, 6, 100, 24, "RT"),
    ]),
]

# The skill trainer: the offered skills fill the page, the price of the selected one under
# them, the buy and close buttons along the bottom.
FORMS += [
    ("VnLearnSkill", (370, 410), [
        ("ListStock", 10, 10, 350, 320, "LRTB"),
        ("TxtCost", 10, 336, 350, 26, "LRB"),
        ("BtnAccept", 10, 370, 165, 30, "LB"),
        ("BtnCancel", 195, 370, 165, 30, "RB"),
    ]),
]

# The quest log's list: a quest's entry under its group's header (the skill lists' header
# form above), its name indented past the header's button, the selection behind the whole
# row. Without it (and the header's form) the list measured no height and drew empty.
FORMS += [
    ("GmQuestLog-Entry", (300, 18), [
        ("Selection", 0, 0, 300, 18, "LRTB"),
        ("TxtName", 22, 3, 274, 14, "LRT"),
    ]),
]


# The party window's invitation entry: the selection behind the row, the inviting party's
# first player (professions and name) across it and, for a party of two or more, its
# size at the right.
FORMS += [
    ("PartyEntry", (280, 22), [
        ("Selection", 0, 0, 280, 22, "LRTB"),
        ("NameProf", 4, 3, 232, 16, "LRT"),
        ("TxtCount", 240, 3, 36, 16, "RT"),
    ]),
    ("PartyEntry-NoCount", (280, 22), [
        ("Selection", 0, 0, 280, 22, "LRTB"),
        ("NameProf", 4, 3, 272, 16, "LRT"),
    ]),
]


# An attribute's row in the deck builder's list: its name taking the room left, then the
# lower button, the rank and the raise button at the right.
FORMS += [
    ("Attributes-ListItem", (260, 32), [
        ("Name", 4, 8, 150, 18, "LRT"),
        ("BtnDec", 158, 0, 32, 32, "RT"),
        ("Level", 192, 6, 32, 20, "RT"),
        ("BtnInc", 226, 0, 32, 32, "RT"),
    ]),
]

# The observe selection window's game entries: the selection behind the row, the title
# beside the icon's place; a special event's entry has the event's name above the title.
# Without them an entry measured no height and a category's rows lay on its header.
FORMS += [
    ("ObGameEntry", (300, 28), [
        ("Select", 0, 0, 300, 28, "LRTB"),
        ("Icon", 2, 2, 24, 24, "LT"),
        ("TxtTitle", 30, 6, 266, 16, "LRT"),
    ]),
    ("ObGameEntry-SpecialEvent", (300, 40), [
        ("Select", 0, 0, 300, 40, "LRTB"),
        ("Icon", 2, 8, 24, 24, "LT"),
        ("TxtEvent", 30, 3, 266, 16, "LRT"),
        ("TxtTitle", 30, 21, 266, 16, "LRT"),
    ]),
]

# The hair stylist: the preview at the left over the two check boxes and the height
# slider; the four pickers with their labels at the right over the credits line and the
# cost; the buttons along the bottom. A picker (and the roster's): its row of icons in a
# view that scrolls sideways, its bar under the icons. The mercenary roster: the preview
# over the slot's state, the chatter and the slots' row; the buttons along the bottom.
# The row holds the 84-unit icons whole over the bar and its gap (16 + 4 units): a
# lower row cut the icons' lower edge and frame.
STYLIST_PICKER_ROW = 104
FORMS += [
    ("GmView-Hair", (620, 624), [
        ("Preview", 10, 10, 250, 440, "LT"),
        ("CheckboxGender", 10, 456, 250, 22, "LT"),
        ("CheckboxHelm", 10, 482, 250, 22, "LT"),
        ("ScaleLabel", 10, 510, 250, 18, "LT"),
        ("SizeSlider", 10, 530, 250, 22, "LT"),
        ("InfoText", 270, 10, 340, 32, "LT"),
        ("StyleLabel", 270, 46, 340, 18, "LT"),
        ("HairStylePicker", 270, 64, 340, STYLIST_PICKER_ROW, "LT"),
        ("ColorLabel", 270, 172, 340, 18, "LT"),
        ("HairColorPicker", 270, 190, 340, STYLIST_PICKER_ROW, "LT"),
        ("FaceLabel", 270, 298, 340, 18, "LT"),
        ("FacePicker", 270, 316, 340, STYLIST_PICKER_ROW, "LT"),
        ("SkinColorLabel", 270, 424, 340, 18, "LT"),
        ("SkinColorPicker", 270, 442, 340, STYLIST_PICKER_ROW, "LT"),
        ("CostText", 270, 552, 340, 24, "LT"),
        ("Random", 10, 588, 120, 28, "LT"),
        ("Apply", 360, 588, 120, 28, "LT"),
        ("Cancel", 490, 588, 120, 28, "LT"),
    ]),
    ("GmView-StylistOptions", (360, STYLIST_PICKER_ROW), [
        ("Icons", 0, 0, 360, STYLIST_PICKER_ROW, "LRTB"),
    ]),
    ("GmView-MercenaryRoster", (420, 560), [
        ("Preview", 10, 10, 400, 300, "LT"),
        ("InfoText", 10, 316, 400, 36, "LT"),
        ("SpinnerChatter", 10, 356, 40, 24, "LT"),
        ("CostText", 56, 356, 354, 36, "LT"),
        ("RosterPicker", 10, 396, 400, STYLIST_PICKER_ROW, "LT"),
        ("Random", 10, 522, 120, 28, "LT"),
        ("Apply", 150, 522, 120, 28, "LT"),
        ("Cancel", 290, 522, 120, 28, "LT"),
    ]),
]

def control_line(name, x, y, width, height, letters, min_width=0, min_height=0):
    return "%s=%d,%d,%d,%d,%s,%d,%d" % (name, x, y, width, height, letters, min_width, min_height)


def form_text(forms):
    lines = []
    for name, (width, height), controls in forms:
        lines.append("[%s]" % name)
        lines.append("DefSize=%d,%d" % (width, height))
        lines.extend(control_line(*control) for control in controls)
        lines.append("")
    return "".join(line + "\r\n" for line in lines)


def form_file(forms=FORMS):
    """The bytes of a form file holding the forms."""
    return b"\xff\xfe" + form_text(forms).encode("utf-16-le")


# Where each form places its controls, as a frame of parent size (pw, ph) with a frame
# size of its own (sw, sh) would be placed: {control: (x, y from the top, width,
# height)}. Tests compare the client's placement with this.
def place(form_name, parent, frame_sizes=None, forms=FORMS):
    for name, (fw, fh), controls in forms:
        if name != form_name:
            continue
        placed = {}
        for control, cx, cy, cw, ch, letters in controls:
            letters = letters.upper()
            width, height = cw, ch
            if width and "L" in letters and "R" in letters:
                width = max(1, width + parent[0] - fw)
            if height and "T" in letters and "B" in letters:
                height = max(1, height + parent[1] - fh)
            if frame_sizes and control in frame_sizes:
                sw, sh = frame_sizes[control]
            else:
                sw, sh = width, height
            if "L" in letters:
                x = cx
            elif "R" in letters:
                x = cx + cw + parent[0] - fw - sw
            else:
                x = cw // 2 + parent[0] // 2 + cx - fw // 2 - sw // 2
            if "T" in letters:
                y = cy
            elif "B" in letters:
                y = cy + ch + parent[1] - fh - sh
            else:
                y = ch // 2 + parent[1] // 2 + cy - fh // 2 - sh // 2
            placed[control] = (x, y, width, height)
        return placed
    raise KeyError(form_name)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(form_file())


if __name__ == "__main__":
    main()
