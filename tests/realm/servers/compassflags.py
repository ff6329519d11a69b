"""The compass's flags on the game server (library module, no start()): the client's 30
{agent, point, plane} (a hero's flag) is answered with the hero's move point, 102
{agent, point, plane}, and 31 {point, plane} (the party flag) with the focus point, 103
{point, plane}; a flag cleared (+infinity) comes back cleared. Strokes (49) are only
recorded, as every character message is; another drawer's stroke (146) and ping (147)
are sent on command with "game char"."""

HERO_FLAG, PARTY_FLAG = 30, 31
HERO_MOVE_POINT, FOCUS_POINT = 102, 103


def answer(conn, message_id, values):
    if message_id == HERO_FLAG:
        conn.link.send(HERO_MOVE_POINT, [values[0], values[1], values[2] & 0xFFFF])
    elif message_id == PARTY_FLAG:
        conn.link.send(FOCUS_POINT, [values[0], values[1] & 0xFFFF])
