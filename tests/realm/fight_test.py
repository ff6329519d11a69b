#!/usr/bin/env python3
"""Checks the realm's fight (servers/fight.py) and the game map kind of a play
(servers/mapentry.py) on connections that record what they are sent: the creature
struck by skill uses on it alone, its death with the drop, the drop picked up once."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from servers import agents, fight, items, mapentry, skills, walker  # noqa: E402


class Link:
    def __init__(self):
        self.sent = []

    def send(self, message_id, values):
        self.sent.append((message_id, values))

    def take(self):
        ids, self.sent = [m for m, _ in self.sent], []
        return ids


class Conn:
    def __init__(self):
        self.link = Link()


class Realm:
    def log(self, *_):
        pass


class State:
    """What the fight and the skill bar's rule read of the game server's state."""

    def __init__(self, conn):
        self.realm = Realm()
        self.conn = conn
        self.faults = []
        self.walker = walker.Walker()
        self.agents = agents.Agents(self.realm)
        self.skills = skills.Skills()
        self.fight = fight.Fight(self.realm)

    def newest(self):
        return self.conn

    def fault(self, text):
        self.faults.append(text)

    def handled(self, conn):
        """The client here is the test: it has handled every message at once."""
        return True

    def use(self, skill, target):
        """A use (76) as gamesrv.py hands it on."""
        values = [skill, 0, target, 0]
        if self.skills.answer(self, self.conn, 76, values) == skills.ANSWERED:
            self.fight.use(self, self.conn, target)


STRIKE = [54, 161, 160, 164]
CAST = [229, 160, 160, 227, 230]


class FightTest(unittest.TestCase):
    def setUp(self):
        self.conn = Conn()
        self.state = State(self.conn)
        self.state.walker.take(agents.OWN_AGENT, (100.0, 200.0), 0.0)
        self.conn.items = items.Inventory()
        for item, (*kind, place) in items.FIXTURE.items():
            self.conn.items.items[item] = place
        self.state.skills.control(self.state, ["bar", str(agents.OWN_AGENT), "13,14"])
        self.state.agents.control(self.state, ["beside", str(agents.FOE_AGENT), "80", "0"], "")
        self.conn.link.take()

    def info(self):
        return self.state.fight.control(["info"])

    def test_uses_strike_the_armed_creature_alone_until_it_dies_and_drops(self):
        # Before the fight is armed, and on another target, a use is the bar's alone.
        self.state.use(13, agents.FOE_AGENT)
        self.state.fight.control(["arm"])
        self.state.use(13, agents.OTHER_AGENT)
        self.assertEqual(CAST * 2, self.conn.link.take())
        self.assertEqual("blows=0 health=0.75 dead=0 pickups=0 taken=-", self.info())

        self.state.use(13, agents.FOE_AGENT)
        self.assertEqual(CAST + STRIKE, self.conn.link.take())
        self.state.use(14, agents.FOE_AGENT)
        self.state.use(13, agents.FOE_AGENT)
        sent = self.conn.link.sent
        self.assertEqual(CAST + STRIKE + CAST + STRIKE + [357, 33, 364, 241], [m for m, _ in sent])
        damage = [v for m, v in sent if m == 164][-1]
        self.assertEqual([16, agents.FOE_AGENT, agents.OWN_AGENT, agents.bits(-fight.BLOW)], damage)
        create = dict(sent)[33]
        self.assertEqual([fight.DROP_AGENT, fight.DROP_ITEM, fight.ITEM_DEF], create[:3])
        # Halfway from the character (100, 200, facing east) to the creature 80 to its right.
        self.assertEqual((agents.bits(100.0), agents.bits(160.0)), create[4])
        self.assertEqual([fight.DROP_AGENT, agents.FOE_AGENT], dict(sent)[364])
        self.assertEqual([agents.FOE_AGENT, fight.CHAR_STATUS_DEAD], dict(sent)[241])
        self.conn.link.take()

        # The dead creature is struck no more; an unheld skill is the bar's fault alone.
        self.state.use(13, agents.FOE_AGENT)
        self.state.use(15, agents.FOE_AGENT)
        self.assertEqual(CAST, self.conn.link.take())
        self.assertEqual(["use 15 0"], self.state.faults)
        self.assertEqual("blows=3 health=0.00 dead=1 pickups=0 taken=-", self.info())

    def test_the_drop_is_picked_up_into_the_backpack_once(self):
        # Before the death there is nothing to take.
        self.state.fight.control(["arm"])
        self.state.fight.answer(self.conn, fight.PICK_UP, [fight.DROP_AGENT, 0])
        self.assertEqual([], self.conn.link.take())
        for _ in range(3):
            self.state.use(13, agents.FOE_AGENT)
        self.conn.link.take()

        placed = None
        for agent, expect in ((agents.FOE_AGENT, []), (fight.DROP_AGENT, [160, 349, 34, 321]), (fight.DROP_AGENT, [])):
            self.state.fight.answer(self.conn, fight.PICK_UP, [agent, 0])
            placed = dict(self.conn.link.sent).get(321, placed)
            self.assertEqual(expect, self.conn.link.take(), agent)
        # The backpack's first free place (the salve holds 0, the hilt 3).
        self.assertEqual([items.INVENTORY, fight.DROP_ITEM, items.BACKPACK, 1], placed)
        self.assertEqual((items.BACKPACK, 1), self.conn.items.items[fight.DROP_ITEM])
        self.assertEqual("blows=3 health=0.00 dead=1 pickups=3 taken=9010@11/1", self.info())

    def test_a_full_backpack_takes_nothing(self):
        for index in range(items.BACKPACK_SLOTS):
            self.conn.items.items[20000 + index] = (items.BACKPACK, index)
        self.state.fight.control(["arm"])
        for _ in range(3):
            self.state.use(13, agents.FOE_AGENT)
        self.conn.link.take()
        self.state.fight.answer(self.conn, fight.PICK_UP, [fight.DROP_AGENT, 0])
        self.assertEqual([], self.conn.link.take())
        self.assertTrue(self.info().endswith("taken=-"))


class MapKindTest(unittest.TestCase):
    def test_plays_enter_as_the_kind_set_until_a_reset(self):
        entry = mapentry.MapEntry(Realm())
        kinds = []
        for command in (None, ["kind", "1"], "reset"):
            if command == "reset":
                entry.reset()
            elif command:
                self.assertEqual("", entry.control(None, command))
            conn = Conn()
            entry.open(conn, 0)
            kinds.append(conn.link.sent[0][1][2])
        self.assertEqual([mapentry.MAP_KIND, 1, mapentry.MAP_KIND], kinds)
        self.assertRaises(ValueError, entry.control, None, ["kind", "2"])


if __name__ == "__main__":
    unittest.main()
