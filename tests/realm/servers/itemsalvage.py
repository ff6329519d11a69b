"""Salvage on the game server (library module of items.py, no start()).

The wire, as the protocol describes it (game channel 0):
  client 125 {u16 target inventory, u32 tool, u32 target}
                     salvage the target with the tool: when both are items of the
                     inventory and the tool is a salvage kit (modifier 606), the parts on
                     offer are described (357, in no bag) and the offer sent: 359 {u16
                     inventory, u32 target, u16-counted u32 parts (at most 3)}
  client 126         the offer declined: it ends, nothing changes
  client 128         the materials taken: the target removed (353 {0, target}), a
                     material item (MATERIAL_FIRST up) described and placed in the first
                     free backpack place (357, 321)
  client 129 {u8 choice}
                     part CHOICE (0-2) kept: the target removed (353), the part placed in
                     the first free backpack place (321)
  server 360         the offer withdrawn (sent on command)
A 125 that breaks these, and a 128 or 129 without an offer (or a choice past its parts),
is logged and goes unanswered, not counted as a fault: the item client's tests send every
request as it is, outside any offer. The kit is never used up here.

Control ("game items <command>"):
  salvage            the kit SALVAGE_KIT (tool kind 2) and the staff SALVAGE_TARGET (a
                     formula, worth keeping: 0x20000) into the first free backpack places,
                     each unless it is held already
  salvage parts N    the next offers list N parts (0-3; 2 at first)
  salvage withdraw   send 360
  salvage offer ITEM an offer of ITEM with no parts (359), as a server makes for whatever
                     it was asked: the client answers for an item that cannot be salvaged
"""

from .msgcodec import Field, INT, ARRAY_COUNT, VAR_BLOB

U2, U4 = Field(INT, 2), Field(INT, 4)
SERVER = {359: [U2, U4, Field(ARRAY_COUNT, 3, 2), Field(VAR_BLOB, 0, 2)], 360: []}

MOD_UPGRADE_TARGET = 603        # 46: an item salvage applies to
MOD_TOOL = 606                  # the tool's kind: 2, 3 and 6 salvage
SALVAGE_KIT = 9801
SALVAGE_TARGET = 9802
PART_FIRST = 9810
MATERIAL_FIRST = 9830
KIT_KIND = (0x7102, 29, 0, 1, "Salvage Kit")
TARGET_KIND = (0x7100, 2, 0x20000, 1, "Oak Staff")
PART_NAMES = ("Staff Head", "Staff Grip", "Staff Rune")


def code(modifier, arg1=0):
    return (modifier << 20) | ((arg1 & 0x3FF) << 8)


def describe(item, kind, codes, formula_plus_one=0):
    """357's values: the summary (formula + 1 in its sixth field), then the detail."""
    file_id, item_type, flags, quantity, name = kind
    return [item, file_id, item_type, 0, 0, formula_plus_one, 0, flags, 10, item, quantity, name,
            [[word] for word in codes]]


class Salvage:
    def __init__(self):
        self.parts = 2
        self.offer = None           # (target, [parts])
        self.made = 0


def salvage_of(conn):
    if not hasattr(conn, "salvage"):
        conn.salvage = Salvage()
    return conn.salvage


def place(conn, inventory, item, context):
    spot = inventory.free(context["backpack"], 255)
    if spot is None:
        return "no room in the backpack for item %d" % item
    inventory.items[item] = (context["backpack"], spot)
    conn.link.send(321, [context["inventory"], item, context["backpack"], spot])
    return None


def answer(conn, inventory, message_id, values, context):
    """125, 126, 128, 129: None (a request the realm cannot follow is logged)."""
    if message_id not in (125, 126, 128, 129):
        return None
    refused = follow(conn, inventory, message_id, values, context)
    if refused:
        context["log"]("salvage request ignored: " + refused)
    return None


def follow(conn, inventory, message_id, values, context):
    """Answers the request; the reason it cannot, or None."""
    state = salvage_of(conn)
    if message_id == 125:
        target_inventory, tool, target = values
        if inventory is None or target_inventory != context["inventory"]:
            return "salvage in inventory %d" % target_inventory
        if tool not in inventory.items or tool not in inventory.kinds or target not in inventory.items:
            return "salvage of item %d with item %d: not both held" % (target, tool)
        if not any(word >> 20 == MOD_TOOL for word in inventory.kinds[tool][5]):
            return "salvage with item %d, which is no kit" % tool
        parts = []
        for n in range(state.parts):
            part = PART_FIRST + state.made
            state.made += 1
            kind = (0x7101, 0, 0, 1, PART_NAMES[n])
            inventory.kinds[part] = kind + ([],)
            conn.link.send(357, describe(part, kind, []))
            parts.append(part)
        state.offer = (target, parts)
        blob = b"".join(part.to_bytes(4, "little") for part in parts)
        conn.link.send(359, [context["inventory"], target, len(parts), blob])
        return None
    offer, state.offer = state.offer, None
    if message_id == 126:
        return None
    if offer is None:
        return "salvage answer %d without an offer" % message_id
    target, parts = offer
    if message_id == 129 and values[0] >= len(parts):
        return "salvage choice %d of %d parts" % (values[0], len(parts))
    inventory.items.pop(target, None)
    conn.link.send(353, [0, target])
    if message_id == 129:
        return place(conn, inventory, parts[values[0]], context)
    material = MATERIAL_FIRST + state.made
    state.made += 1
    kind = (0x7102, 11, 0, 3, "Wood Planks")
    inventory.kinds[material] = kind + ([],)
    conn.link.send(357, describe(material, kind, []))
    return place(conn, inventory, material, context)


def control(state, rest, context):
    """The salvage commands; None for another module's."""
    if not rest or rest[0] != "salvage":
        return None
    conn = state.newest()
    inventory = getattr(conn, "items", None)
    if inventory is None:
        raise ValueError("items salvage: after the inventory")
    if rest == ["salvage"]:
        for item, kind, codes, formula in ((SALVAGE_KIT, KIT_KIND, [code(MOD_TOOL, 2)], 0),
                                           (SALVAGE_TARGET, TARGET_KIND,
                                            [code(MOD_UPGRADE_TARGET, 46)], 6)):
            if item in inventory.items:
                continue                # still held from an earlier command
            inventory.kinds[item] = kind + (codes,)
            conn.link.send(357, describe(item, kind, codes, formula))
            fault = place(conn, inventory, item, context)
            if fault:
                raise ValueError("items salvage: " + fault)
        return ""
    if len(rest) == 3 and rest[1] == "parts" and rest[2] in ("0", "1", "2", "3"):
        salvage_of(conn).parts = int(rest[2])
        return ""
    if rest == ["salvage", "withdraw"]:
        conn.link.send(360, [])
        return ""
    if len(rest) == 3 and rest[1] == "offer":
        target = int(rest[2], 0)
        salvage_of(conn).offer = (target, [])
        conn.link.send(359, [context["inventory"], target, 0, b""])
        return ""
    raise ValueError("items salvage | salvage parts 0-3 | salvage withdraw | salvage offer ITEM")
