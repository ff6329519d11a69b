"""The player's progress and the buffs of agents on the game server (library module of
gamesrv.py, no start()). Every command goes out at once on the newest connection; the
module keeps only the statistics it told each connection (told_stats), which the
merchant's trainer prices a skill from.

Server messages (game channel 0), from the protocol's field list:
  234 {u32 x 15}                          all fifteen statistics
  235, 236, 237, 238 {u32 value}          the standing words 0-3: the most points each of
                                          the four factions holds
  239 {u32 stat, u32 delta}               a statistic increment (delta two's complement)
  244 {u32 tier, u32 flags, u32 rank, name < 8}     a title tier (flags bit 0: tenths)
  247 {u32 title, u32 x 8, name < 8, desc < 8}      a title (word 0 its tier, word 1 its
                                          value)
  246 {u32 title, u32 value}              a title's value
  66  {word32 agent, u16 skill, u32 value, u32 buff, u32 duration}   a timed buff on an
                                          agent; the duration is an f32's bits
  65  {word32 agent, word32 source, u16 skill, u32 value, u32 buff}  a buff from a source
  67  {word32 agent, u32 value, u32 buff, u32 duration}              a timed buff extended
  63  {word32 target, word32 caster, u16 skill, u32 value, u32 buff} a buff the caster
                                          maintains on the target (an upkeep)
  64  {word32 caster, u32 buff}           the caster's upkeep ended
  68  {word32 agent, u32 buff}            a buff on the agent removed

Each map entry (gamesrv.py, after the players) tells the character's progress as a
server does: 234 with ENTRY_STATS (experience 0, level 9, faction 2's points 11 and its
total 12) and the four standings ENTRY_STANDING (235-238).

Names and descriptions are coded strings of a text id without parameters (itemnames.py
writes them).

Control ("game progress <command>"):
  enter                         the character's progress as a map entry tells it
  stats V0,...,V14              234
  gain STAT DELTA               239 (DELTA may be negative)
  tier TIER FLAGS RANK TEXT     244 with the coded name of text TEXT
  title TITLE TIER VALUE TEXT DESCTEXT      247, words 2-7 zero
  value TITLE VALUE             246
  buffs AGENT COUNT SEED        66 for buff ids 1..COUNT in an order shuffled by SEED,
                                skill 100 + id, value 10 x id, duration id + 0.5 seconds
  sourced AGENT SOURCE BUFF     65 with skill 7 and value 3
  extend AGENT BUFF SECONDS     67 with value 9 (SECONDS as Python reads a float: "nan"
                                and "inf" too)
  timed AGENT SKILL RANK BUFF SECONDS       66 for one buff
  upkeep CASTER TARGET SKILL BUFF           63 with value 0
  unkeep CASTER BUFF            64
  removed AGENT BUFF            68
"""

import random
import struct

from .itemnames import coded_id


# The played character's progress at each map entry: experience, level and the points of
# the faction every map shows (statistics 11, 12), out of its standing.
ENTRY_STATS = (3600, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1200, 2500, 0, 0)
ENTRY_STANDING = (5000, 5000, 10000, 5000)


def enter(conn):
    """The character's statistics and standings, as a server tells them at a map entry."""
    conn.told_stats = list(ENTRY_STATS)
    conn.link.send(234, conn.told_stats)
    for message_id, value in zip((235, 236, 237, 238), ENTRY_STANDING):
        conn.link.send(message_id, [value])


def real_bits(seconds):
    return struct.unpack("<I", struct.pack("<f", seconds))[0]


def words(text, count):
    values = [int(word, 0) & 0xFFFFFFFF for word in text.split(",")]
    if len(values) != count:
        raise ValueError("%d values joined by ','" % count)
    return values


def told(conn, stat, delta):
    """Keeps the statistics told the connection (the trainer prices a skill from them)."""
    stats = getattr(conn, "told_stats", None)
    if stats is None:
        stats = conn.told_stats = [0] * 15
    if 0 <= stat < len(stats):
        stats[stat] = (stats[stat] + delta) & 0xFFFFFFFF


class Progress:
    def reset(self):
        pass

    def control(self, state, rest):
        conn = state.newest()
        link = conn.link
        numbers = lambda: [int(word, 0) for word in rest[1:]]
        if rest == ["enter"]:
            enter(conn)
            return ""
        if len(rest) == 2 and rest[0] == "stats":
            conn.told_stats = words(rest[1], 15)
            link.send(234, conn.told_stats)
            return ""
        if len(rest) == 3 and rest[0] == "gain":
            stat, delta = numbers()
            told(conn, stat, delta)
            link.send(239, [stat, delta & 0xFFFFFFFF])
            return ""
        if len(rest) == 5 and rest[0] == "tier":
            tier, flags, rank, text = numbers()
            link.send(244, [tier, flags, rank, coded_id(text)])
            return ""
        if len(rest) == 6 and rest[0] == "title":
            title, tier, value, text, desc = numbers()
            link.send(247, [title, tier, value, 0, 0, 0, 0, 0, 0, coded_id(text), coded_id(desc)])
            return ""
        if len(rest) == 3 and rest[0] == "value":
            link.send(246, numbers())
            return ""
        if len(rest) == 4 and rest[0] == "buffs":
            agent, count, seed = numbers()
            order = list(range(1, count + 1))
            random.Random(seed).shuffle(order)
            for buff in order:
                link.send(66, [agent, 100 + buff, 10 * buff, buff, real_bits(buff + 0.5)])
            return ""
        if len(rest) == 4 and rest[0] == "sourced":
            agent, source, buff = numbers()
            link.send(65, [agent, source, 7, 3, buff])
            return ""
        if len(rest) == 4 and rest[0] == "extend":
            agent, buff = int(rest[1], 0), int(rest[2], 0)
            link.send(67, [agent, 9, buff, real_bits(float(rest[3]))])
            return ""
        if len(rest) == 6 and rest[0] == "timed":
            agent, skill, rank, buff = (int(word, 0) for word in rest[1:5])
            link.send(66, [agent, skill, rank, buff, real_bits(float(rest[5]))])
            return ""
        if len(rest) == 5 and rest[0] == "upkeep":
            caster, target, skill, buff = numbers()
            link.send(63, [target, caster, skill, 0, buff])
            return ""
        if len(rest) == 3 and rest[0] in ("unkeep", "removed"):
            link.send(64 if rest[0] == "unkeep" else 68, numbers())
            return ""
        raise ValueError("progress enter|stats|gain|tier|title|value|buffs|sourced|extend|timed|upkeep|unkeep|removed:"
                         " see progress.py")
