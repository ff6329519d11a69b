"""The realm's fight (library module of gamesrv.py, no start()): the creature's side of a
fight the player makes with the skill bar on a game map, what the creature drops when it
dies, and the drop picked up into the backpack.

The creature is the company's hostile monster (agents.py: FOE_AGENT, of another team, at
FOE_HEALTH of FOE_HEALTH_MAX). The wire, as the protocol describes it (game channel 0):
  client 76 or 45 {skill, copy, target, flag}
                       a use of a skill of the bar (skills.py answers the use itself);
                       while the fight is armed, a use whose target is the creature
                       strikes it: agents.py's attack of the account's character on it
                       (54, 161 {4}, 160 {1}, then 164 {16, creature, character, -BLOW}:
                       the damage, a share of its health, floats over it as a number);
                       the blow that takes its health to 0 kills it:
    357 {DROP_ITEM, ...}                 the drop described (items.describe_detail), in no bag
    33 {DROP_AGENT, DROP_ITEM, definition 4, flags 1, ...}
                                         the drop as a world item agent halfway from the
                                         walked character to the creature (agents.py's
                                         last "beside" point; the character's when none)
    364 {u16 DROP_AGENT, u16 creature}   the drop comes from the creature: it shows when the
                                         creature's death is played
    241 {creature, CHAR_STATUS_DEAD}     the creature's status: dead, with its animation
                       uses after the death, or on another target, strike nothing
  client 69 {agent, u8 callout}          world action 3 (pick up) on a target: for the
                       drop, once: 160 {39, character, DROP_AGENT} (the character picks it
                       up: its view ends the drop's once that is played), 349 {u32
                       DROP_ITEM, u16 character} (taken by the
                       character), 34 {DROP_AGENT} (the agent leaves the world), then 321
                       {inventory, DROP_ITEM, backpack, the first free place}; a pickup of
                       the drop again (or before the death) is counted and unanswered,
                       one of another agent left to the other modules

Control ("game fight <command>"):
  arm        the creature's health is FOE_HEALTH again and uses on it strike it
  info       "blows=B health=H dead=0|1 pickups=P taken=ITEM@BAG/PLACE|-" (B: blows struck,
             H: the creature's health fraction as the realm counts it, P: pickups of the
             drop asked for, answered or not)
"""

import threading

from . import agents, charmsgs, items

BLOW = 0.25                         # a blow's share of the creature's health
DROP_AGENT = 40
DROP_ITEM = 9010
# The drop: the hilt's model (it has an icon of its own), a plain item of one, with the
# sparkle a dropped item shows (its flags lack 0x2000; the sparkle's model is in the
# start-up set, storedwriter.py).
DROP_KIND = (items.HILT_MODEL, 0, 0, 1, "Stalker Fang", [])
ITEM_DEF = 4
DROP_SHARE = 0.5                    # of the way from the character to the creature
CHAR_STATUS_DEAD = 0x10
PICK_UP = 69
PICK_UP_NOTIFICATION = 39           # 160's kind: the character picks an item agent up
EPSILON = 1e-6

SERVER = {
    349: [items.U4, items.U2],
    364: [items.U2, items.U2],
}


class Fight:
    def __init__(self, realm):
        self.realm = realm
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.armed = False
            self.health = agents.FOE_HEALTH
            self.blows = 0
            self.dead = False
            self.pickups = 0
            self.taken = None

    def use(self, state, conn, target):
        """A skill use the skill bar's rule answered, on target."""
        with self.lock:
            if not self.armed or self.dead or target != agents.FOE_AGENT:
                return
            self.health = max(0.0, self.health - BLOW)
            self.blows += 1
            dead = self.health <= EPSILON
            self.dead = dead
        state.agents.attack(conn, agents.OWN_AGENT, agents.FOE_AGENT, -BLOW)
        self.realm.log("game", "fight: blow on %d, health %.2f" % (agents.FOE_AGENT, self.health))
        if dead:
            self.die(state, conn)

    def die(self, state, conn):
        """The drop where the creature stands, from it, then its death."""
        (x, y), _ = state.walker.where()
        beside = state.agents.beside_point()
        if beside is not None:
            # Halfway from the character to the creature: the drop lies in the open, not
            # under the creature's body, where a click would take the body.
            x, y = x + (beside[0] - x) * DROP_SHARE, y + (beside[1] - y) * DROP_SHARE
        conn.link.send(357, items.describe_detail(DROP_ITEM, *DROP_KIND))
        values = agents.create_values(DROP_AGENT, DROP_ITEM, x, y)
        values[2] = ITEM_DEF
        conn.link.send(33, values)
        conn.link.send(364, [DROP_AGENT, agents.FOE_AGENT])
        state.agents.send_char(conn, 241, [str(agents.FOE_AGENT), str(CHAR_STATUS_DEAD)])
        self.realm.log("game", "fight: %d dies, drops item %d as agent %d" % (agents.FOE_AGENT, DROP_ITEM, DROP_AGENT))

    def answer(self, conn, message_id, values):
        """69 on the drop: taken into the backpack, once."""
        if message_id != PICK_UP or values[0] != DROP_AGENT:
            return
        inventory = getattr(conn, "items", None)
        with self.lock:
            self.pickups += 1
            if not self.dead or self.taken is not None or inventory is None:
                return
            place = inventory.free(items.BACKPACK, items.ANY_PLACE)
            if place is None:
                self.realm.log("game", "fight: no room in the backpack for the drop")
                return
            self.taken = (items.BACKPACK, place)
        inventory.kinds[DROP_ITEM] = DROP_KIND
        inventory.items[DROP_ITEM] = (items.BACKPACK, place)
        conn.link.send(160, charmsgs.parse_values(charmsgs.SERVER[160], [str(PICK_UP_NOTIFICATION),
                                                                          str(agents.OWN_AGENT), str(DROP_AGENT)]))
        conn.link.send(349, [DROP_ITEM, agents.OWN_AGENT])
        conn.link.send(34, [DROP_AGENT])
        conn.link.send(321, [items.INVENTORY, DROP_ITEM, items.BACKPACK, place])
        self.realm.log("game", "fight: item %d picked up into %d at %d" % (DROP_ITEM, items.BACKPACK, place))

    def control(self, rest):
        if rest == ["arm"]:
            self.reset()
            with self.lock:
                self.armed = True
            return ""
        if rest == ["info"]:
            with self.lock:
                taken = "%d@%d/%d" % ((DROP_ITEM,) + self.taken) if self.taken else "-"
                return "blows=%d health=%.2f dead=%d pickups=%d taken=%s" % (
                    self.blows, self.health, int(self.dead), self.pickups, taken)
        raise ValueError("fight arm | info")
