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
                      drawn without reading every character message"""

HERO_FLAG, PARTY_FLAG, STROKE = 30, 31, 49
HERO_MOVE_POINT, FOCUS_POINT = 102, 103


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
