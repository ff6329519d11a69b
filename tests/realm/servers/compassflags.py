"""The compass's flags on the game server (library module, no start()): the client's 30
{agent, point, plane} (a hero's flag) is answered with the hero's move point, 102
{agent, point, plane}, and 31 {point, plane} (the party flag) with the focus point, 103
{point, plane}; a flag cleared (+infinity) comes back cleared. Strokes (49) are only
recorded, as every character message is; another drawer's stroke (146) and ping (147)
are sent on command with "game char".

Control ("game compass <command>"):
  strokes             "strokes=N knots=K last=KNOTS" of the strokes (49) received since the
                      last reset: how many messages, their knots in all and the last one's
                      knot words ("-" before one), so that a walk can wait on a stroke
                      drawn without reading every character message

The compass's picture of a map is read from its world's detail chunks in the archive:
chunk_files(map) names those under the map's place (the outpost's and the explorable
rectangle, each as far as the map's own rectangle reaches), which the map's manifest lists
so that they are fetched with the map."""

import gen_gamedata
import mapwriter
import worldmapwriter

HERO_FLAG, PARTY_FLAG, STROKE = 30, 31, 49
HERO_MOVE_POINT, FOCUS_POINT = 102, 103
COMPASS_TEXEL = 96                  # map units a world-map texel
CHUNK_TEXELS = 512


def chunk_files(map_id):
    """The file ids of the detail chunks the compass reads on map_id (its world's listed
    ones only), in order."""
    if map_id not in gen_gamedata.MAP_PLACES or map_id not in gen_gamedata.MAPS:
        return []
    world = gen_gamedata.MAPS[map_id][1]
    if world not in worldmapwriter.TILED_WORLDS:
        return []
    x0, y0, x1, y1 = mapwriter.CLIENT_RECT
    width, height = round((x1 - x0) / COMPASS_TEXEL), round((y1 - y0) / COMPASS_TEXEL)
    ccx, ccy = gen_gamedata.WORLD_SIZES[world][:2]
    files = set()
    for left, top, right, bottom in gen_gamedata.MAP_PLACES[map_id][1:3]:
        if left == right:
            continue
        for cy in range(top // CHUNK_TEXELS, min(ccy, (top + height - 1) // CHUNK_TEXELS + 1)):
            for cx in range(left // CHUNK_TEXELS, min(ccx, (left + width - 1) // CHUNK_TEXELS + 1)):
                if gen_gamedata.tile_listed(cy * ccx + cx, world):
                    files.add(gen_gamedata.tile_file(world, 0, cy * ccx + cx))
    return sorted(files)


def answer(conn, message_id, values):
    if message_id == HERO_FLAG:
        conn.link.send(HERO_MOVE_POINT, [values[0], values[1], values[2] & 0xFFFF])
    elif message_id == PARTY_FLAG:
        conn.link.send(FOCUS_POINT, [values[0], values[1] & 0xFFFF])


def control(state, rest):
    if rest != ["strokes"]:
        raise ValueError("compass strokes")
    with state.changed:
        strokes = [line.split()[2:] for line in state.chars if line.startswith("%d " % STROKE)]
    knots = sum(len(words[0].split(",")) for words in strokes if words and words[0] != "-")
    last = strokes[-1][0] if strokes and strokes[-1] else "-"
    return "strokes=%d knots=%d last=%s" % (len(strokes), knots, last)
