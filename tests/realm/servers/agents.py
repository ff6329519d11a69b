"""The players and character agents of a map (library module of gamesrv.py, no start()).

After a play's map entry (mapentry.py: 425 and 172) the server names the account's
character, one other player and a monster on that connection, as the protocol describes them
(character messages in the form of charmsgs.py; the agent layer's 33 and 35):
  243 {team token TEAM}                       the local player's team
  86 {class MONSTER_CLASS, five u32, two u8, name} and 87 {class, composite dwords}
                                              a monster class (class flags MONSTER_FLAGS)
                                              drawn as the realm's creature: its first
                                              word the model file, its second the skin
                                              texture (compositewriter.CREATURE_FILE and
                                              CREATURE_TEXTURE, served with the composite
                                              set)
  88 {player, name}, then 89 {player, agent, appearance, u8 value, flags, u32, name}
                                              the account's character (player
                                              mapentry.PLAYER_ID, agent OWN_AGENT, the name
                                              the login server played, with the
                                              appearance of its summary) and another player
                                              (OTHER_PLAYER, OTHER_AGENT, OTHER_NAME,
                                              appearance APPEARANCE)
  33 {agent, data word, definition 1, ...}    both agents: the data word is the class word
                                              0x30000000 + player, at the map's first start
                                              point (the other OTHER_EAST units east), team TEAM;
                                              the account's character faces as the start
                                              point does, the others east
  33 {MONSTER_AGENT, 0x20000000 + MONSTER_CLASS, definition 1, flags 0, ...}
                                              a monster of that class MONSTER_EAST units east
                                              of the start point, not solid (walks pass it)
  35 {OWN_AGENT, 1}                           the client controls the account's character
  160 {41, OWN_AGENT, OWN_ENERGY_MAX}, 163 {33, OWN_AGENT, OWN_ENERGY}, 160 {42, OWN_AGENT,
  OWN_HEALTH_MAX}, 163 {34, OWN_AGENT, OWN_HEALTH}
                                              the character's energy and health: maximum
                                              and fraction (the heads-up display's bars)

Company on command, after the entry: a hostile monster and a non-player character
beside the players, with the monster's health:
  86 {class NPC_CLASS, ..., flags NPC_FLAGS} and 87  a non-player class (flag 0x200: one
                                              to talk to) drawn as the realm's robed
                                              figure (compositewriter.FIGURE_FILE and
                                              FIGURE_TEXTURE, as the monster's)
  33 {FOE_AGENT, 0x20000000 + MONSTER_CLASS, ..., team FOE_TEAM}
                                              a monster of another team FOE_NORTH units
                                              north of the start point (hostile)
  33 {NPC_AGENT, 0x20000000 + NPC_CLASS, ..., team TEAM}
                                              the non-player character NPC_WEST units west
  156 {FOE_AGENT, coded text FOE_NAME_TEXT}   the monster's name ("Marsh Stalker")
  160 {42, FOE_AGENT, FOE_HEALTH_MAX}, 163 {34, FOE_AGENT, FOE_HEALTH}
                                              the monster's health: maximum and fraction

Agent values on command: 160 {kind, agent, value}, 161 {kind, agent, source, value}, 163
and 164 the same with an f32 carried in the u32 value field.

An attack between two of the characters, as the server tells it (kinds of 160/161/164):
  54 {attacker, f32 interval ATTACK_INTERVAL, f32 modifier ATTACK_MODIFIER}
                                              the attacker's attack speed
  161 {4, attacker, target, 0}                the attack (notification 4)
  160 {1, attacker, 0}                        its contact (notification 1), what the damage waits for
  164 {16, target, attacker, f32 amount}      the damage, a share of the target's health

Control ("game agents <command>"):
  enter NAME          send the sequence above on the newest connection ("-": the name the
                      login server played; AGENT_NAME when none); the realm walks the
                      account's character from then on (walker.py)
  company             send the company above on the newest connection
  value KIND AGENT VALUE [SOURCE]
                      send 160 (161 with a source)
  real KIND AGENT REAL [SOURCE]
                      send 163 (164 with a source), the value a real
  attack ATTACKER TARGET AMOUNT
                      the attack above (AMOUNT a real, e.g. -0.1)
  beside AGENT ASIDE AHEAD
                      send 45 {AGENT, point, 0}: the agent stands ASIDE units to the right
                      and AHEAD units ahead of the walked character, along the heading of
                      its last walk (walker.py), where a camera behind it sees the agent;
                      first 45 for the walked character at the walk's end, so that it
                      stands there however far a slow client has walked it; answered
                      once the client has handled both (gamesrv.State.handled)
  mannequin INDEX ASIDE AHEAD
                      send 137 {INDEX, point on the ground, direction} and then 135 {INDEX,
                      the played character's appearance, no items}: a mannequin ASIDE
                      units right and AHEAD units ahead of the walked character (as beside
                      places, the character first stood at the walk's end), facing back
                      along the walk's heading
  mannequin info      "at=X,Y facing=RADIANS": where the last mannequin command put its
                      figure and the angle it faces ("-" before one); the walk's heading,
                      not the start's, turns both
  name AGENT TEXT     156 {AGENT, coded text TEXT}: the agent's name (a text id of
                      strings_en.txt, e.g. 99991 or 99992)
  group PLAYER COUNT  the player leads a group of COUNT: 178 {PLAYER, PLAYER} (its own
                      leader), then 177 {PLAYER, COUNT} (its link state); COUNT 0 ends
                      the group: 178 {PLAYER, 0} alone (no leader)
  gone AGENT          34 {AGENT}: the agent leaves the map (the account's character too)
  info                "entered=N values=V beside=X,Y" (sequences and value messages sent;
                      where the last beside put its agent, "-" before one)

A crowd on command (a frame-time benchmark's people in view), in its own block:
  crowd N             first 34 {AGENT} for each agent of the last crowd, then N other players
                      (0 to CROWD_MAX), each named "Crowd NN": 88 {player, name} and 89
                      {player, agent, APPEARANCE, 0, 0, 0, name}, then 33 for the agent
                      (class word 0x30000000 + player, team TEAM, facing back along the
                      walk's heading) in rows of CROWD_ROW ahead of the walked character
                      (CROWD_AHEAD units on, CROWD_SPACING apart), where the follow camera
                      behind it sees them; players CROWD_PLAYER on, agents CROWD_AGENT on.
                      "crowd 0" removes the crowd
  mercenaries         "HERO:VALUE,..." the mercenaries the client hired (92 with a
                      chatter + 1 on heroes 28 to 35, a 0 dismissing one), "-" for none

Character messages answered: 91 {appearance} (a new look) with 89 for the account's
character carrying it; 92 on heroes 28 to 35 kept as its mercenaries (above).
"""

import math
import struct
import threading

from . import charmsgs, mapentry
from .itemnames import coded_id

import compositewriter
import mapwriter
import placewriter

OWN_AGENT = 21
OTHER_AGENT = 22
OTHER_PLAYER = 2
OTHER_NAME = "Other Player"
MONSTER_AGENT = 23
MONSTER_BASE = 0x20000000
MONSTER_EAST = 300.0
# Far enough that the follow camera shows the two players apart.
OTHER_EAST = 40.0
AGENT_NAME = "Realm Walker"
TEAM = 0x7465616D                               # 'team'
PLAYER_BASE = 0x30000000
MONSTER_CLASS = 3
MONSTER_FLAGS = 0x10                            # an ally of the player's team
MONSTER_MODEL = compositewriter.CREATURE_FILE
MONSTER_SKIN = compositewriter.CREATURE_TEXTURE
APPEARANCE = 0x00300000                         # profession 3 in bits 20-23
CHAR_DEF = 1
CONTROL = 1                                     # 35's value: bit 0, the client controls the agent
RADIUS = 10.0
MAX_SPEED = 288.0
FOE_AGENT = 25
FOE_TEAM = 0x666F6573                           # 'foes'
FOE_NORTH = 250.0
FOE_HEALTH_MAX = 480
FOE_HEALTH = 0.75
FOE_NAME_TEXT = 99990                           # strings_en.txt
NPC_AGENT = 24
NPC_CLASS = 4
NPC_FLAGS = 0x200
NPC_WEST = 150.0
NPC_MODEL = compositewriter.FIGURE_FILE
NPC_SKIN = compositewriter.FIGURE_TEXTURE
OWN_ENERGY_MAX = 60
OWN_ENERGY = 0.5
OWN_HEALTH_MAX = 320
OWN_HEALTH = 0.9
ATTACK_INTERVAL = 1.0
ATTACK_MODIFIER = 1.0
# The crowd: other players in rows ahead of the walked character.
CROWD_MAX = 100
CROWD_PLAYER = 200
CROWD_AGENT = 200
CROWD_ROW = 10
CROWD_AHEAD = 150.0
CROWD_SPACING = 45.0



def bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def entry_point():
    """Where the account's character enters: the map's first start point and the angle in
    radians it faces."""
    x, y, angle = mapwriter.CLIENT_POINTS0[0][:3]
    return (float(x), float(y)), mapwriter.mission_angle(angle)


def create_values(agent, class_word, x, y, flags=1, facing=0.0, team=TEAM):
    """Message 33's fields for a standing agent of definition 1 (flags 1: solid) facing an
    angle in radians."""
    direction = (bits(math.cos(facing)), bits(math.sin(facing)))
    return [agent, class_word, CHAR_DEF, flags, (bits(x), bits(y)), 0, direction, 1, bits(MAX_SPEED),
            bits(1.0), bits(RADIUS), team, 0, 0, 0, 0, 0, (0, 0), (0, 0), 0, 0, (0, 0), 0]


MERCENARY_HEROES = range(28, 36)     # the account's mercenary slots 0 to 7
CHATTERS = 14                       # chatter choices: 92 carries chatter + 1


class Agents:
    """The agent sequences of one game server (every connection shares it)."""

    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.entered = 0
            self.values = 0
            self.beside = None
            self.mannequin = None
            self.crowded = 0
            self.own = None             # (player, agent, name words) of the account's character
            self.mercenaries = {}       # hero: chatter + 1, from the client's 92

    def send_char(self, conn, message_id, words):
        conn.link.send(message_id, charmsgs.parse_values(charmsgs.SERVER[message_id], words))

    def enter(self, conn, player, name, appearance=APPEARANCE):
        """The players and their agents, after the map entry: the account's character with
        the appearance it was played with (so that it is drawn as at select)."""
        name = name or AGENT_NAME
        (x, y), facing = entry_point()
        self.send_char(conn, 243, [str(TEAM)])
        self.send_char(conn, 86, [str(MONSTER_CLASS), str(MONSTER_MODEL), str(MONSTER_SKIN), "3", "4",
                                  str(MONSTER_FLAGS), "5", "6", "-"])
        self.send_char(conn, 87, [str(MONSTER_CLASS), "0x101,0x102"])
        for who, agent, text, looks in ((player, OWN_AGENT, name, appearance),
                                        (OTHER_PLAYER, OTHER_AGENT, OTHER_NAME, APPEARANCE)):
            words = text.replace(" ", "~")
            self.send_char(conn, 88, [str(who), words])
            self.send_char(conn, 89, [str(who), str(agent), str(looks), "0", "0", "0", words])
        with self.lock:
            self.own = (player, OWN_AGENT, name.replace(" ", "~"))
        conn.link.send(33, create_values(OWN_AGENT, PLAYER_BASE + player, x, y, facing=facing))
        conn.link.send(33, create_values(OTHER_AGENT, PLAYER_BASE + OTHER_PLAYER, float(x) + OTHER_EAST, float(y)))
        conn.link.send(33, create_values(MONSTER_AGENT, MONSTER_BASE + MONSTER_CLASS, float(x) + MONSTER_EAST,
                                         float(y), flags=0))
        conn.link.send(35, [OWN_AGENT, CONTROL])
        self.send_stats(conn, ((41, 33, OWN_AGENT, OWN_ENERGY_MAX, OWN_ENERGY),
                               (42, 34, OWN_AGENT, OWN_HEALTH_MAX, OWN_HEALTH)))
        with self.lock:
            self.entered += 1
        self.realm.log("game", "agents: player %d agent %d, player %d agent %d, monster agent %d" % (
            player, OWN_AGENT, OTHER_PLAYER, OTHER_AGENT, MONSTER_AGENT))

    def answer_char(self, conn, message_id, values):
        """The account's character's look and its mercenaries: 91 {appearance} is answered
        with the character's player data (89) carrying the new look; 92 {hero, value} on a
        mercenary hero (MERCENARY_HEROES) hires it (value: chatter + 1) or dismisses it (0),
        kept for "game agents mercenaries"; 36 (the hero leaves the party first, in an
        outpost) needs no answer."""
        if message_id == 91:
            with self.lock:
                own = self.own
            if not own:
                self.realm.log("game", "agents: a look change before the character entered: ignored")
                return
            player, agent, words = own
            self.send_char(conn, 89, [str(player), str(agent), str(values[0]), "0", "0", "0", words])
        elif message_id == 92 and values[0] in MERCENARY_HEROES:
            hero, value = values[0], values[1]
            if value > CHATTERS:
                self.realm.log("game", "agents: mercenary %d with chatter %d: ignored" % (hero, value))
                return
            with self.lock:
                if value:
                    self.mercenaries[hero] = value
                else:
                    self.mercenaries.pop(hero, None)

    def company(self, conn):
        """The hostile monster and the non-player character, and the stats."""
        x, y = mapwriter.CLIENT_POINTS0[0][:2]
        self.send_char(conn, 86, [str(NPC_CLASS), str(NPC_MODEL), str(NPC_SKIN), "3", "4", str(NPC_FLAGS), "5", "6",
                                  "-"])
        self.send_char(conn, 87, [str(NPC_CLASS), "0x101,0x102"])
        conn.link.send(33, create_values(FOE_AGENT, MONSTER_BASE + MONSTER_CLASS, float(x), float(y) + FOE_NORTH,
                                         flags=0, team=FOE_TEAM))
        conn.link.send(33, create_values(NPC_AGENT, MONSTER_BASE + NPC_CLASS, float(x) - NPC_WEST, float(y), flags=0))
        conn.link.send(156, [FOE_AGENT, coded_id(FOE_NAME_TEXT)])
        self.send_stats(conn, ((42, 34, FOE_AGENT, FOE_HEALTH_MAX, FOE_HEALTH),))
        self.realm.log("game", "agents: monster %d of another team, non-player character %d" % (FOE_AGENT, NPC_AGENT))

    def crowd(self, state, count):
        """The last crowd removed, then count players standing in rows ahead of the walked
        character, facing it."""
        if not 0 <= count <= CROWD_MAX:
            raise ValueError("crowd takes 0 to %d" % CROWD_MAX)
        conn = state.newest()
        with self.lock:
            placed, self.crowded = self.crowded, 0
        for index in range(placed):
            conn.link.send(34, [CROWD_AGENT + index])
        x0, y0, x1, y1 = mapwriter.CLIENT_RECT
        for index in range(count):
            row, column = divmod(index, CROWD_ROW)
            aside = (column - (CROWD_ROW - 1) / 2.0) * CROWD_SPACING
            (x, y), (hx, hy) = self.ahead_of_walked(state, aside, CROWD_AHEAD + row * CROWD_SPACING)
            x, y = min(max(x, x0 + RADIUS), x1 - RADIUS), min(max(y, y0 + RADIUS), y1 - RADIUS)
            player, agent = CROWD_PLAYER + index, CROWD_AGENT + index
            words = "Crowd~%02d" % (index + 1)
            self.send_char(conn, 88, [str(player), words])
            self.send_char(conn, 89, [str(player), str(agent), str(APPEARANCE), "0", "0", "0", words])
            conn.link.send(33, create_values(agent, PLAYER_BASE + player, x, y, facing=math.atan2(-hy, -hx)))
        with self.lock:
            self.crowded = count
        self.realm.log("game", "agents: a crowd of %d (%d removed)" % (count, placed))

    def send_stats(self, conn, stats):
        """Each stat's maximum (160 of its maximum's kind), then its fraction (163 of its
        fraction's kind)."""
        for maximum_kind, fraction_kind, agent, maximum, fraction in stats:
            self.send_char(conn, 160, [str(maximum_kind), str(agent), str(maximum)])
            self.send_char(conn, 163, [str(fraction_kind), str(agent), str(bits(fraction))])

    def value(self, conn, real, words):
        kind, agent, value = words[:3]
        source = words[3] if len(words) == 4 else None
        if real:
            value = str(bits(float(value)))
        message_id = (163 if real else 160) + (1 if source is not None else 0)
        fields = [kind, agent] + ([source] if source is not None else []) + [value]
        self.send_char(conn, message_id, fields)
        with self.lock:
            self.values += 1

    def attack(self, conn, attacker, target, amount):
        """One blow of one character on another, with the damage it does."""
        self.send_char(conn, 54, [str(attacker), str(bits(ATTACK_INTERVAL)), str(bits(ATTACK_MODIFIER))])
        self.send_char(conn, 161, ["4", str(attacker), str(target), "0"])
        self.send_char(conn, 160, ["1", str(attacker), "0"])
        self.send_char(conn, 164, ["16", str(target), str(attacker), str(bits(amount))])
        with self.lock:
            self.values += 3

    def beside_point(self):
        """Where the last "beside" put its agent, None before one (the fight's drop lies
        there, fight.py)."""
        with self.lock:
            return self.beside

    @staticmethod
    def ahead_of_walked(state, aside, ahead):
        """The point `aside` units right and `ahead` units ahead of the walked character's
        walk's end, along the walk's heading, and that heading."""
        (x, y), (hx, hy) = state.walker.where()
        return (x + hx * ahead + hy * aside, y + hy * ahead - hx * aside), (hx, hy)

    def stand_walked(self, state, conn):
        """45 for the walked character at its walk's end: a slow client may not have walked
        it all the way (or been stopped short), and what is placed beside it, and the
        camera behind it, go by that point."""
        (x, y), _ = state.walker.where()
        walked = state.walker.agent_id()
        if walked:
            conn.link.send(45, [walked, (bits(x), bits(y)), 0])

    def control(self, state, rest, played):
        if len(rest) == 2 and rest[0] == "enter":
            self.enter(state.newest(), mapentry.PLAYER_ID, played if rest[1] == "-" else rest[1].replace("~", " "),
                       mapentry.played_appearance(state.realm, APPEARANCE))
            state.walker.take(OWN_AGENT, *entry_point())
            return ""
        if len(rest) == 4 and rest[0] == "beside":
            at, _ = self.ahead_of_walked(state, float(rest[2]), float(rest[3]))
            conn = state.newest()
            self.stand_walked(state, conn)
            conn.link.send(45, [int(rest[1], 0), (bits(at[0]), bits(at[1])), 0])
            with self.lock:
                self.beside = at
            if not state.handled(conn):
                raise ValueError("the client did not answer the move's frame-rate request")
            return ""
        if len(rest) == 4 and rest[0] == "mannequin":
            at, (hx, hy) = self.ahead_of_walked(state, float(rest[2]), float(rest[3]))
            index = int(rest[1], 0)
            conn = state.newest()
            self.stand_walked(state, conn)
            ground = placewriter.ground_height(*at)
            self.send_char(conn, 137, [str(index), "%r,%r,%r" % (at[0], at[1], ground), "%r,%r" % (-hx, -hy)])
            looks = mapentry.played_appearance(state.realm, APPEARANCE)
            self.send_char(conn, 135, [str(index), str(looks), "0"] + ["0"] * 15)
            with self.lock:
                self.mannequin = (at, math.atan2(-hy, -hx))
            return ""
        if rest == ["mannequin", "info"]:
            with self.lock:
                if not self.mannequin:
                    return "-"
                (x, y), facing = self.mannequin
                return "at=%r,%r facing=%r" % (x, y, facing)
        if rest == ["mercenaries"]:
            with self.lock:
                hired = sorted(self.mercenaries.items())
            return ",".join("%d:%d" % pair for pair in hired) or "-"
        if rest == ["company"]:
            self.company(state.newest())
            return ""
        if len(rest) in (4, 5) and rest[0] in ("value", "real"):
            self.value(state.newest(), rest[0] == "real", rest[1:])
            return ""
        if len(rest) == 4 and rest[0] == "attack":
            self.attack(state.newest(), int(rest[1], 0), int(rest[2], 0), float(rest[3]))
            return ""
        if len(rest) == 3 and rest[0] == "name":
            state.newest().link.send(156, [int(rest[1], 0), coded_id(int(rest[2], 0))])
            return ""
        if len(rest) == 3 and rest[0] == "group":
            if int(rest[2], 0) == 0:
                self.send_char(state.newest(), 178, [rest[1], "0"])
                return ""
            self.send_char(state.newest(), 178, [rest[1], rest[1]])
            self.send_char(state.newest(), 177, [rest[1], rest[2]])
            return ""
        if len(rest) == 2 and rest[0] == "crowd":
            self.crowd(state, int(rest[1], 0))
            return ""
        if len(rest) == 2 and rest[0] == "gone":
            state.newest().link.send(34, [int(rest[1], 0)])
            return ""
        if rest == ["info"]:
            with self.lock:
                beside = "%r,%r" % self.beside if self.beside else "-"
                return "entered=%d values=%d beside=%s" % (self.entered, self.values, beside)
        raise ValueError("agents enter NAME | company | value KIND AGENT VALUE [SOURCE] | real KIND AGENT REAL [SOURCE] | "
                         "attack ATTACKER TARGET AMOUNT | beside AGENT ASIDE AHEAD | name AGENT TEXT | group PLAYER COUNT | "
                         "mannequin INDEX ASIDE AHEAD | mannequin info | crowd N | gone AGENT | info")
