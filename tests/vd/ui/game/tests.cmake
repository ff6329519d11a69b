# The game's windows: the tests of vd/ui/game and of its family folders build into one
# program (tests/CMakeLists.txt); character creation's (charcreate) go with the
# pre-game's program instead. The view's tests run the interface on the interface's test
# fixture (uitest.cpp), the realm's walks among them.
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/uitest.cpp)

# The camera's geometry as numpy computes it (cam_oracle.py), and the view's maps: the
# realm's flat client map and the terrain tests' hills (gen_walk_maps.py).
find_program(VD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(VD_GAME_FILES_DIR ${CMAKE_BINARY_DIR}/gamefiles)
add_test(NAME vd/ui/game/files
         COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game
                 sh -c "${VD_SYSTEM_PYTHON} cam_oracle.py ${VD_GAME_FILES_DIR}/oracle.txt && ${VD_SYSTEM_PYTHON} gen_walk_maps.py ${VD_GAME_FILES_DIR}")
set_tests_properties(vd/ui/game/files PROPERTIES FIXTURES_SETUP gamefiles TIMEOUT ${VD_TEST_TIMEOUT})
string(REPLACE "/" "\\" gameFilesWin "Z:${VD_GAME_FILES_DIR}")
# The template list's names in natsort's order (natorder.py, Debian's python3-natsort),
# beside the game files, for the list's sort test.
add_test(NAME vd/ui/game/natorder
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/templates/natorder.py
                 ${VD_GAME_FILES_DIR}/natorder.txt)
set_tests_properties(vd/ui/game/natorder PROPERTIES FIXTURES_SETUP gamefiles TIMEOUT ${VD_TEST_TIMEOUT})

# The tests that show windows (GmViewUi*, the interface on a desktop) are CTest entries
# of their own, which take a desktop; the rest of the program does not wait for one. The
# view's messages and notices are a second entry, its keys, developer keys and scenes a
# third, the skill images a fourth and the captures on the device (dolls, the target
# panel, the name tags) a fifth, the compass's a sixth and the windows through the realm
# (guild, map, posse, character actions, weapon bar, gold and launcher pictures, quest log,
# vendor) a seventh, so that none outlasts the timeout. What the game tells the player (the
# help guide, NPC dialogs, promotions, completions, the realm's texts) and the view's
# answers to the game's notifications are split from the notices into an eighth.
set(gameDesktopTest vd/ui/game/desktop)
set(gameNoticesTest vd/ui/game/desktop_notices)
set(gameKeysTest vd/ui/game/desktop_keys)
set(gameNoticesFilter GmViewUiMsgTest*:GmViewUiNotice*:GmViewUiNotify*:GmViewUiBlurb*)
set(gameToldTest vd/ui/game/desktop_told)
set(gameToldFilter GmViewUiNoticeHelp*:GmViewUiNoticeNpc*:GmViewUiNoticePromotion*:GmViewUiNoticeSocial*:GmViewUiNoticeRealm*:GmViewUiNotify*)
set(gameKeysFilter GmViewUiKeyTest*:GmViewUiDevKeyTest*:GmViewUiCinematic*)
set(gameSkillsTest vd/ui/game/desktop_skills)
set(gameSkillsFilter GmViewUiSkill*)
set(gameCapturesTest vd/ui/game/desktop_captures)
set(gameCapturesFilter GmViewUiDollCaptureTest*)
# The target panel's and the name tags' captures on the map and the panels' captures
# (the guild tabard page, the trade carts, the stylist's icons, the score history chart,
# the skill template load dialog, the inventory's bag and storage panes, the deck
# builder's build view and attribute rows) are an entry of their own: with the dolls'
# captures the entry ran past two minutes on a loaded machine.
set(gamePanelCapturesTest vd/ui/game/desktop_panelcaptures)
set(gamePanelCapturesFilter GmViewUiSelectDeviceTest*:GmViewUiDeviceTest.FiveCharacters*:GmViewUiTabardShotTest*)
string(APPEND gamePanelCapturesFilter ":GmViewUiTradeCartShotTest*")
string(APPEND gamePanelCapturesFilter ":GmViewUiStylistShotTest*:GmViewUiScoreChartShotTest*:GmViewUiTemplatesShotTest*")
string(APPEND gamePanelCapturesFilter ":GmViewUiInventoryShotTest*:GmViewUiDeckBuilderShotTest*")
# The world maps' captures (worlds 2 and 0, each waiting for its tiles) are an entry of
# their own: with the other captures the entry ran past two minutes.
set(gameMapCapturesTest vd/ui/game/desktop_mapcaptures)
set(gameMapCapturesFilter GmViewUiMapCaptureTest*)
set(gameCompassTest vd/ui/game/desktop_compass)
set(gameCompassFilter GmViewUiCompassShotTest*)
set(gameRealmTest vd/ui/game/desktop_realm)
set(gameRealmFilter GmViewUiGuildRealmTest*:GmViewUiMapRealmTest*:GmViewUiPosseRealmTest*:GmViewUiCharActionTest*:GmViewUiWeaponBarTest*:GmViewUiGoldShotTest*:GmViewUiLauncherShotTest*:GmViewUiQuestRealmTest*:GmViewUiVendorShotTest*:GmViewUiFeatRealmTest*)
# The attribute list's raise through the realm runs with the other windows' realm tests.
string(APPEND gameRealmFilter ":GmViewUiAttribRealmTest*")
# A hero commander's AI mode and lock through the realm join them too.
string(APPEND gameRealmFilter ":GmViewUiCommanderRealmTest*")
# The deck builder's drag out of its bar through the realm joins them too.
string(APPEND gameRealmFilter ":GmViewUiDeckBuilderRealmTest*")
# The book reader through the realm joins the realm's windows.
string(APPEND gameRealmFilter ":GmViewUiBookRealmTest*")
# The album held mid-turn on the device is an entry of its own: after the other
# captures its shadow strips drew lighter than their art.
set(gameBookShotTest vd/ui/game/desktop_bookshot)
set(gameBookShotFilter GmViewUiBookShotTest*)
# Watching games through the realm (the selection window's requests, a refused observe,
# an observer's party buttons) joins them too.
string(APPEND gameRealmFilter ":GmViewUiObserveRealmTest*")
# What the view says when it is built with the realm's heroes and guild joins them too.
string(APPEND gameRealmFilter ":GmViewUiBuildRealmTest*")
add_test(NAME ${gameDesktopTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=GmViewUi*-${gameNoticesFilter}:${gameKeysFilter}:${gameSkillsFilter}:${gameCapturesFilter}:${gamePanelCapturesFilter}:${gameMapCapturesFilter}:${gameCompassFilter}:${gameRealmFilter}:${gameBookShotFilter})
add_test(NAME ${gameNoticesTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=${gameNoticesFilter}-${gameToldFilter})
add_test(NAME ${gameToldTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=${gameToldFilter})
add_test(NAME ${gameKeysTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=${gameKeysFilter})
# The skill bar's, tooltip's and cards' cases are an entry of their own beside the skill
# images', which with them outlasted the timeout under the whole suite.
set(gameSkillBarTest vd/ui/game/desktop_skillbar)
set(gameSkillBarFilter GmViewUiSkillBar*:GmViewUiSkillTip*)
add_test(NAME ${gameSkillsTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=${gameSkillsFilter}-${gameSkillBarFilter})
add_test(NAME ${gameSkillBarTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=${gameSkillBarFilter})
add_test(NAME ${gameCapturesTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=${gameCapturesFilter})
add_test(NAME ${gamePanelCapturesTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=${gamePanelCapturesFilter})
add_test(NAME ${gameMapCapturesTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=${gameMapCapturesFilter})
add_test(NAME ${gameCompassTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=${gameCompassFilter})
add_test(NAME ${gameBookShotTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=${gameBookShotFilter})
add_test(NAME ${gameRealmTest}
         COMMAND ${VD_REALM_LAUNCH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1
                 --gtest_filter=${gameRealmFilter})
set(gameWindowTests ${gameDesktopTest} ${gameNoticesTest} ${gameKeysTest} ${gameSkillsTest} ${gameSkillBarTest}
    ${gameCapturesTest} ${gameCompassTest} ${gameRealmTest} ${gameToldTest} ${gameMapCapturesTest}
    ${gameBookShotTest} ${gamePanelCapturesTest})
set_tests_properties(${gameWindowTests} PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT}
    FIXTURES_REQUIRED crashlog
    ENVIRONMENT "VD_TEST_DIR=${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game;VD_CRASH_QUIET=1;VD_REALM_ART=${VD_REALM_ART}")
vd_ui_test_fixture(${name} ${gameWindowTests})
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-GmViewUi*")
set_property(TEST ${folderTests} ${gameWindowTests} APPEND PROPERTY FIXTURES_REQUIRED gamefiles)
set_property(TEST ${folderTests} ${gameWindowTests} APPEND PROPERTY ENVIRONMENT
    "VD_CAM_ORACLE=${gameFilesWin}\\oracle.txt" "VD_GAME_MAPS=${gameFilesWin}")


# A tournament's description month against the dates shown, in a time zone five hours
# west of UTC (Wine takes the zone from TZ), where a month's turn in UTC falls the day
# before.
add_test(NAME vd/ui/game/tourn_timezone
         COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1 --gtest_filter=AtnTimeZone.*)
set_tests_properties(vd/ui/game/tourn_timezone PROPERTIES TIMEOUT ${VD_TEST_TIMEOUT}
    ENVIRONMENT "TZ=America/New_York;VD_CRASH_QUIET=1" FIXTURES_REQUIRED crashlog)

# The capture after a click-to-move, left by the desktop tests (ui_walk.png, its
# arguments in ui_walk.args), against the follow camera's settled view of the tests' flat
# client map as tests/realm/mapshot.py --plain computes it.
add_test(NAME vd/ui/game/walk_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tests/realm/mapshot.py --plain
                 $<TARGET_FILE_DIR:${name}>/ui_walk.png @$<TARGET_FILE_DIR:${name}>/ui_walk.args)
set_property(TEST ${gameDesktopTest} ${gameCapturesTest} ${gamePanelCapturesTest} ${gameRealmTest}
    APPEND PROPERTY FIXTURES_SETUP gamewalkcapture)
set_tests_properties(vd/ui/game/walk_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})
# The capture of the other player and the hurt monster the realm put in front of the
# camera (ui_chars.png, ui_chars.args), and of the same view with the monster targeted
# (ui_chars_target.png), against tests/realm/charshot.py's projection of where the player
# stands, where the monster's bar lies and how far it is filled, and where its pointer
# shows in its name colour.
add_test(NAME vd/ui/game/char_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tests/realm/charshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_chars.png $<TARGET_FILE_DIR:${name}>/ui_chars_target.png
                 @$<TARGET_FILE_DIR:${name}>/ui_chars.args)
set_tests_properties(vd/ui/game/char_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})
# Five characters standing together with every name shown, with and without their tags
# (ui_tags.png, ui_tags_bare.png, ui_tags.args), against tagshot.py's placing of the tags
# from the camera, the agents' places and the tags' sizes, and its stacking of them.
add_test(NAME vd/ui/game/tag_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/tagshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_tags.png $<TARGET_FILE_DIR:${name}>/ui_tags_bare.png
                 @$<TARGET_FILE_DIR:${name}>/ui_tags.args)
set_tests_properties(vd/ui/game/tag_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})
# The start menu opened from the lower-right corner and the weapon bar with set 0 held
# (ui_launcher.png, ui_launcher.args), against tests/realm/launchershot.py's model of where
# the list, its border, its rows and the slots must show.
add_test(NAME vd/ui/game/launcher_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tests/realm/launchershot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_launcher.png @$<TARGET_FILE_DIR:${name}>/ui_launcher.args)
set_tests_properties(vd/ui/game/launcher_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})
# The clicked monster in the Target panel and the character's bars over the map, with and
# without the panel (ui_target.png, ui_target_clear.png, ui_target.args), against
# tests/realm/targetshot.py's fills from the realm's values, label colour and tint.
add_test(NAME vd/ui/game/target_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tests/realm/targetshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_target.png $<TARGET_FILE_DIR:${name}>/ui_target_clear.png
                 @$<TARGET_FILE_DIR:${name}>/ui_target.args)
set_tests_properties(vd/ui/game/target_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})

# A row of skill images (ui_skills.png, ui_skills.args): their frame cells, icons plain and
# desaturated, the empty skill, a recharge clock at a quarter and a key label, against
# tests/vd/ui/game/skillshot.py's colours from the realm's art.
add_test(NAME vd/ui/game/skill_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/skillshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_skills.png @$<TARGET_FILE_DIR:${name}>/ui_skills.args)
set_property(TEST ${gameSkillsTest} APPEND PROPERTY FIXTURES_SETUP gameskillcapture)
set_tests_properties(vd/ui/game/skill_capture PROPERTIES FIXTURES_REQUIRED gameskillcapture TIMEOUT ${VD_TEST_TIMEOUT})
# The play bar and two effects panels (ui_skillbar.png, ui_skillbar.args), left by the skill
# bar's entry: the slots on the bar's grid with their cells, icons, badge and clock, and the
# panels' icons from their screen corners, as barshot.py places them.
add_test(NAME vd/ui/game/skillbar_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/barshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_skillbar.png @$<TARGET_FILE_DIR:${name}>/ui_skillbar.args)
set_property(TEST ${gameSkillBarTest} APPEND PROPERTY FIXTURES_SETUP gameskillbarcapture)
set_tests_properties(vd/ui/game/skillbar_capture PROPERTIES FIXTURES_REQUIRED gameskillbarcapture
    TIMEOUT ${VD_TEST_TIMEOUT})
# The capture flash's brightness and group transforms as its model gets them, written by
# the skill images' entry (VD_CAPTURE_TRANSFORMS), against numpy's (capturecheck.py).
set_property(TEST ${gameSkillsTest} APPEND PROPERTY ENVIRONMENT
    "VD_CAPTURE_TRANSFORMS=${gameFilesWin}\\capture_transforms.txt")
add_test(NAME vd/ui/game/capture_transforms
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/capturecheck.py
                 ${VD_GAME_FILES_DIR}/capture_transforms.txt)
set_tests_properties(vd/ui/game/capture_transforms PROPERTIES FIXTURES_REQUIRED gameskillcapture
    TIMEOUT ${VD_TEST_TIMEOUT})

# A skill list in large-icon view (ui_skilllist.png, ui_skilllist.args), left by the
# skill images' entry, against skilllistshot.py's own grid: cells as many a row as fit,
# each row centred, each icon's colour in its cell.
add_test(NAME vd/ui/game/skilllist_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/skilllistshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_skilllist.png @$<TARGET_FILE_DIR:${name}>/ui_skilllist.args)
set_tests_properties(vd/ui/game/skilllist_capture PROPERTIES FIXTURES_REQUIRED gameskillcapture TIMEOUT ${VD_TEST_TIMEOUT})

# The windows that show characters compose them from the realm's composite set
# (UiTest::AddComposites).
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_REQUIRED uicontent)
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_UI_CONTENT=${VD_UI_CONTENT_WIN}")

# The character doll's capture with its background (ui_doll.png, ui_doll.args), against
# the body's box seen from the doll camera as dollshot.py computes it.
add_test(NAME vd/ui/game/doll_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/dollshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_doll.png @$<TARGET_FILE_DIR:${name}>/ui_doll.args)
set_tests_properties(vd/ui/game/doll_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})
# The match introduction's capture (ui_match.png, ui_match.args): its cards' dolls on the
# circle matchshot.py computes from their count.
add_test(NAME vd/ui/game/match_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/matchshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_match.png @$<TARGET_FILE_DIR:${name}>/ui_match.args)
set_tests_properties(vd/ui/game/match_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})
# The arrival label and a hint over a flat backdrop, left by the notices' entry
# (ui_notice.png, ui_notice.args): noticeshot.py finds the label's lines centred 12 apart
# and the hint's 96 x 96 picture on the box's near side.
add_test(NAME vd/ui/game/notice_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/noticeshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_notice.png @$<TARGET_FILE_DIR:${name}>/ui_notice.args)
set_property(TEST ${gameNoticesTest} APPEND PROPERTY FIXTURES_SETUP gamenoticecapture)
set_tests_properties(vd/ui/game/notice_capture PROPERTIES FIXTURES_REQUIRED gamenoticecapture TIMEOUT ${VD_TEST_TIMEOUT})

# A scene's letterbox over a blue backdrop (ui_cinematic.png, ui_cinematic.args): the bars
# by the wide-picture rule, the caption centred in the lower bar and the skip button at its
# right edge, as cinematicshot.py measures them.
add_test(NAME vd/ui/game/cinematic_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/cinematicshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_cinematic.png @$<TARGET_FILE_DIR:${name}>/ui_cinematic.args)
set_tests_properties(vd/ui/game/cinematic_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})

# The compass over a turned camera (ui_compass.png, ui_compass.args), left by its own
# entry: its map picture's four known chunks under the rose, the rim, the clear corners
# and the quest's arrow on the rim, as compassshot.py places them.
add_test(NAME vd/ui/game/compass_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/compassshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_compass.png @$<TARGET_FILE_DIR:${name}>/ui_compass.args)
set_property(TEST ${gameCompassTest} APPEND PROPERTY FIXTURES_SETUP gamecompasscapture)
set_tests_properties(vd/ui/game/compass_capture PROPERTIES FIXTURES_REQUIRED gamecompasscapture
    TIMEOUT ${VD_TEST_TIMEOUT})

# The gold displays' capture (ui_gold.png, ui_gold.args): on hand, a single number and a
# price above the gold on hand, against goldshot.py's coins and text colours.
add_test(NAME vd/ui/game/gold_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/goldshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_gold.png @$<TARGET_FILE_DIR:${name}>/ui_gold.args)
set_tests_properties(vd/ui/game/gold_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})

# The vendor's buy page (ui_vendor.png, ui_vendor.args): its goods' entries and prices,
# the one the gold cannot pay in red, against vendorshot.py.
add_test(NAME vd/ui/game/vendor_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/vendorshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_vendor.png @$<TARGET_FILE_DIR:${name}>/ui_vendor.args)
set_tests_properties(vd/ui/game/vendor_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})

# The trader sell page (ui_trader.png, ui_trader.args), left by the vendor capture's
# entry: its stacks' counts of batches in the label colour or red and its bag buttons,
# 32 units square, against tradeshot.py.
add_test(NAME vd/ui/game/trader_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/tradeshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_trader.png @$<TARGET_FILE_DIR:${name}>/ui_trader.args)
set_tests_properties(vd/ui/game/trader_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})

# The HUD's mission cards and a damage row (ui_hud.png, ui_hud.args): the bars' fills and
# the cards' places as hudshot.py reads them.
add_test(NAME vd/ui/game/hud_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/hudshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_hud.png @$<TARGET_FILE_DIR:${name}>/ui_hud.args)
set_tests_properties(vd/ui/game/hud_capture PROPERTIES FIXTURES_REQUIRED gamewalkcapture TIMEOUT ${VD_TEST_TIMEOUT})

# The clock's fans, written by the skill helpers' test (VD_CLOCK_FANS), against shapely's
# rectangle-and-wedge regions (clockcheck.py).
set_property(TEST ${folderTests} APPEND PROPERTY ENVIRONMENT "VD_CLOCK_FANS=${gameFilesWin}\\clock_fans.txt")
set_property(TEST ${folderTests} APPEND PROPERTY FIXTURES_SETUP gameclockfans)
add_test(NAME vd/ui/game/clock_fans
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/clockcheck.py
                 ${VD_GAME_FILES_DIR}/clock_fans.txt)
set_tests_properties(vd/ui/game/clock_fans PROPERTIES FIXTURES_REQUIRED gameclockfans TIMEOUT ${VD_TEST_TIMEOUT})

# World 2's world map zoomed in on the realm's faction maps (ui_worldmap.png,
# ui_worldmap.args, left by the map captures' entry: gmmapcapture_test.cpp) against
# worldmapshot.py, which places each tag at its map's icon point and finds its icon's
# colour there, and traces the frontier from the game data with each faction's ribbon on
# its own side. Then world 0 zoomed in with every cell explored (ui_worldmap0.png,
# ui_worldmap0.args, from the same captures): the detail chunks' texels at their view
# points as worldmapwriter colours them, and the windows over the map not black. One
# entry for both pictures: they come from the same setup.
set(worldMapShot "${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/worldmapshot.py --self-test")
set(worldMapDir $<TARGET_FILE_DIR:${name}>)
add_test(NAME vd/ui/game/worldmap_capture
         COMMAND sh -c "${worldMapShot} ${worldMapDir}/ui_worldmap.png @${worldMapDir}/ui_worldmap.args && ${worldMapShot} ${worldMapDir}/ui_worldmap0.png @${worldMapDir}/ui_worldmap0.args")
set_property(TEST ${gameMapCapturesTest} APPEND PROPERTY FIXTURES_SETUP gamemapcapture)
set_tests_properties(vd/ui/game/worldmap_capture PROPERTIES FIXTURES_REQUIRED gamemapcapture TIMEOUT ${VD_TEST_TIMEOUT})

# Two trade carts, the lower one disabled (ui_tradecart.png, ui_tradecart.args), left by
# the panel captures' entry: the disabled cart's slot area is the enabled one's under a
# half-white cover and its summary is not, and the backdrop beside each cart shows in its
# colour, as tradecartshot.py reads them.
add_test(NAME vd/ui/game/tradecart_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/tradecartshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_tradecart.png @$<TARGET_FILE_DIR:${name}>/ui_tradecart.args)
set_property(TEST ${gamePanelCapturesTest} APPEND PROPERTY FIXTURES_SETUP gametradecartcapture)
set_tests_properties(vd/ui/game/tradecart_capture PROPERTIES FIXTURES_REQUIRED gametradecartcapture
    TIMEOUT ${VD_TEST_TIMEOUT})

# A stylist's picker of four icons, the third selected (ui_stylist.png, ui_stylist.args),
# left by the panel captures' entry: stylistshot.py finds the 84 x 84 icons by their colours
# where the picker laid them out, the selected one gold and the others blue.
add_test(NAME vd/ui/game/stylist_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/stylistshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_stylist.png @$<TARGET_FILE_DIR:${name}>/ui_stylist.args)
set_property(TEST ${gamePanelCapturesTest} APPEND PROPERTY FIXTURES_SETUP gamestylistcapture)
set_tests_properties(vd/ui/game/stylist_capture PROPERTIES FIXTURES_REQUIRED gamestylistcapture
    TIMEOUT ${VD_TEST_TIMEOUT})

# The score history chart of two teams (ui_scorechart.png, ui_scorechart.args), left by the panel
# captures' entry: each team's ribbon in its colour where its samples lie, the dashed
# guide lines at quarter heights and the axis band, as scorechartshot.py places them.
add_test(NAME vd/ui/game/scorechart_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/scorechartshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_scorechart.png @$<TARGET_FILE_DIR:${name}>/ui_scorechart.args)
set_property(TEST ${gamePanelCapturesTest} APPEND PROPERTY FIXTURES_SETUP gamescorechartcapture)
set_tests_properties(vd/ui/game/scorechart_capture PROPERTIES FIXTURES_REQUIRED gamescorechartcapture
    TIMEOUT ${VD_TEST_TIMEOUT})

# The guild tabard page of a member whose guild's cape shows emblem 1 (ui_tabard.png,
# ui_tabard.args), left by the panels' captures entry: tabardshot.py holds the emblem
# cells the view shows whole to 64 x 64 in two rows, each the realm's "F" emblem turned a
# quarter round by the cell's transform, and the colour pick's 16 swatches to four columns.
add_test(NAME vd/ui/game/tabard_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/tabardshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_tabard.png @$<TARGET_FILE_DIR:${name}>/ui_tabard.args)
set_property(TEST ${gamePanelCapturesTest} APPEND PROPERTY FIXTURES_SETUP gametabardcapture)
set_tests_properties(vd/ui/game/tabard_capture PROPERTIES FIXTURES_REQUIRED gametabardcapture
    TIMEOUT ${VD_TEST_TIMEOUT})

# The skill template load dialog on a folder of the run's own (ui_templates.png,
# ui_templates.args), left by the panel captures' entry: templatesshot.py orders the list's
# names by its own rules (the parent entry, folders, usable templates, unusable ones,
# each in natsort's order) against the rows' places, and reads each row's name colour.
add_test(NAME vd/ui/game/templates_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/templatesshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_templates.png @$<TARGET_FILE_DIR:${name}>/ui_templates.args)
set_property(TEST ${gamePanelCapturesTest} APPEND PROPERTY FIXTURES_SETUP gametemplatescapture)
set_tests_properties(vd/ui/game/templates_capture PROPERTIES FIXTURES_REQUIRED gametemplatescapture
    TIMEOUT ${VD_TEST_TIMEOUT})

# A carried bag's pane of 20 cells, three of them empty, and the account storage pane
# (ui_inventory.png, ui_inventory.args), left by the panel captures' entry: invshot.py places
# the cells 39 x 48, 41 and 50 apart from x 4 by the pane's width, finds each item's
# icon in its cell and each empty cell's slot frame, and reads each storage tab's icon
# by its page's position, a locked page's at half opacity.
add_test(NAME vd/ui/game/inventory_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/invshot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_inventory.png @$<TARGET_FILE_DIR:${name}>/ui_inventory.args)
set_property(TEST ${gamePanelCapturesTest} APPEND PROPERTY FIXTURES_SETUP gameinventorycapture)
set_tests_properties(vd/ui/game/inventory_capture PROPERTIES FIXTURES_REQUIRED gameinventorycapture
    TIMEOUT ${VD_TEST_TIMEOUT})

# The deck builder of the controlled character in its build view (ui_deckbuilder.png,
# ui_deckbuilder.args), left by the panel captures' entry: deckbuildershot.py holds the eight
# build-view rows in hot key order, each image and text drawn, and the attribute rows in
# order with the rank buttons its own rules show (none below rank 1, none past the last).
add_test(NAME vd/ui/game/deckbuilder_capture
         COMMAND ${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/deckbuildershot.py --self-test
                 $<TARGET_FILE_DIR:${name}>/ui_deckbuilder.png @$<TARGET_FILE_DIR:${name}>/ui_deckbuilder.args)
set_property(TEST ${gamePanelCapturesTest} APPEND PROPERTY FIXTURES_SETUP gamedeckbuildercapture)
set_tests_properties(vd/ui/game/deckbuilder_capture PROPERTIES FIXTURES_REQUIRED gamedeckbuildercapture
    TIMEOUT ${VD_TEST_TIMEOUT})

# An album held mid-turn, forward at angle 300 from its contents (ui_book.png,
# ui_book.args), then backward at angle 212 from page 1 (ui_book_back.png,
# ui_book_back.args), left by its own entry: bookshot.py finds the page beneath
# flat, the turning halves c wide (c = (512 - angle) / 2 forward, angle / 2 backward) with
# the right one's inside shifted left, the two shadow strips deepening toward the fold,
# and the corner buttons' art. One entry for both pictures: they come from one test.
set(bookShot "${VD_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/vd/ui/game/bookshot.py --self-test")
set(bookShotDir $<TARGET_FILE_DIR:${name}>)
add_test(NAME vd/ui/game/book_capture
         COMMAND sh -c "${bookShot} ${bookShotDir}/ui_book.png @${bookShotDir}/ui_book.args && ${bookShot} ${bookShotDir}/ui_book_back.png @${bookShotDir}/ui_book_back.args")
set_property(TEST ${gameBookShotTest} APPEND PROPERTY FIXTURES_SETUP gamebookcapture)
set_tests_properties(vd/ui/game/book_capture PROPERTIES FIXTURES_REQUIRED gamebookcapture
    TIMEOUT ${VD_TEST_TIMEOUT})
