#!/usr/bin/python3
"""A person for the realm's composites: a skinned body in the parts a composite
assembles, on a skeleton of its own with its sequences, and the painting of each part's
texture. compositewriter.py stores what this makes; mapshot.py projects its bounds.

Model space: z grows down from the feet at 0 to the top of the head at -height, +y is
the way the body faces, x runs across it. The skeleton's bones, parents first (a bone's
flags word holds its parent's number + 1 in the low byte):

  0 root (on the ground, carries the attachment points), 1 pelvis, 2 spine, 3 chest,
  4 head, 5..7 left upper arm, forearm, hand, 8..10 the right ones, 11..13 left thigh,
  shin, foot, 14..16 the right ones.

Every vertex is skinned by one group of one to three bones (a group's bones weigh
alike): vertices next to a joint take the bones on both sides, so the skin bends there
without cracking.

The body's parts (composite type: pieces): 3 chest (torso and upper arms), 4 legs (hips
and legs to the ankle), 5 hands (forearms and hands), 6 feet, 10/11 face (head and neck),
12/13 hair. Each part's pieces take rectangles of its texture (u, v in 0..1 across it);
paint(part) says the colour at each point of that texture, and skin_mask(part) where it
is skin (the colour mask of the skin colour).

Sequences (times in units of 10 us, on the skeleton's one time line): the idle kinds
breathe, walk and run swing the limbs, turn turns on the spot, the action is a wave,
die falls onto the back and lies there, hit flinches.
"""

import math

RACES = 3
ROOT, PELVIS, SPINE, CHEST, HEAD = 0, 1, 2, 3, 4
L_ARM, L_FORE, L_HAND, R_ARM, R_FORE, R_HAND = 5, 6, 7, 8, 9, 10
L_THIGH, L_SHIN, L_FOOT, R_THIGH, R_SHIN, R_FOOT = 11, 12, 13, 14, 15, 16
PARENTS = [None, ROOT, PELVIS, SPINE, CHEST, CHEST, L_ARM, L_FORE, CHEST, R_ARM, R_FORE,
           PELVIS, L_THIGH, L_SHIN, PELVIS, R_THIGH, R_SHIN]
BONES = len(PARENTS)


def height(race, sex):
    return 70.0 - 2 * race - 6 * sex


class Build:
    """The proportions of one race and sex: the joints' places (positive heights above
    the feet; model z is their negative) and the limbs' widths."""

    def __init__(self, race, sex):
        h = height(race, sex)
        self.h = h
        # Race 0 broad, race 1 slender, race 2 stocky with a larger head; sex 1 narrower
        # in the shoulders and wider in the hips.
        broad = (1.0, 0.9, 1.1)[race] * (0.88 if sex else 1.0)
        hips = (1.0, 0.95, 1.05)[race] * (1.06 if sex else 1.0)
        self.head_r = h * (0.062, 0.06, 0.068)[race]
        self.shoulder_x = h * 0.118 * broad
        self.hip_x = h * 0.05 * hips
        self.chest_rx = h * 0.105 * broad
        self.chest_ry = h * 0.062
        self.waist_rx = h * 0.085 * (0.92 if sex else 1.0) * hips
        self.hip_rx = h * 0.1 * hips
        self.arm_r = h * 0.03 * broad
        self.leg_r = h * 0.05 * hips
        self.z_head_top = h
        self.z_neck = h * 0.84
        self.z_shoulder = h * 0.81
        self.z_chest = h * 0.72
        self.z_waist = h * 0.6
        self.z_pelvis = h * 0.52
        self.z_hip = h * 0.5
        self.z_knee = h * 0.28
        self.z_ankle = h * 0.045
        self.z_elbow = h * 0.62
        self.z_wrist = h * 0.45
        self.z_fingers = h * 0.37

    def pivots(self):
        """Each bone's pivot in model space."""
        sx, hx = self.shoulder_x, self.hip_x
        p = [(0.0, 0.0, 0.0), (0.0, 0.0, -self.z_pelvis), (0.0, 0.0, -self.z_waist), (0.0, 0.0, -self.z_chest),
             (0.0, 0.0, -self.z_neck)]
        for side in (-1, 1):
            p += [(side * sx, 0.0, -self.z_shoulder), (side * (sx + 1.0), 0.0, -self.z_elbow),
                  (side * (sx + 1.5), 0.0, -self.z_wrist)]
        for side in (-1, 1):
            p += [(side * hx, 0.0, -self.z_hip), (side * hx, 0.0, -self.z_knee), (side * hx, 0.0, -self.z_ankle)]
        return p


# ---------------------------------------------------------------------------
# Geometry: tubes of rings and closed ends
# ---------------------------------------------------------------------------
class Mesh:
    """Vertices (position, uv, group) and triangles, and the outward direction of each
    vertex, which orders its triangles' corners."""

    def __init__(self):
        self.pos, self.uv, self.group, self.out, self.tris = [], [], [], [], []

    def vertex(self, p, uv, group, out):
        self.pos.append(tuple(p))
        self.uv.append(uv)
        self.group.append(tuple(sorted(set(group))))
        self.out.append(out)
        return len(self.pos) - 1

    def triangle(self, a, b, c):
        """Corners so that (b - a) x (c - a) faces out, as every front face is wound."""
        pa, pb, pc = self.pos[a], self.pos[b], self.pos[c]
        n = cross(sub(pb, pa), sub(pc, pa))
        out = tuple(sum(self.out[i][k] for i in (a, b, c)) for k in range(3))
        if dot(n, out) < 0:
            b, c = c, b
        self.tris.append((a, b, c))

    def scaled(self, sx, sy):
        m = Mesh()
        m.pos = [(x * sx, y * sy, z) for x, y, z in self.pos]
        m.uv, m.group, m.out, m.tris = list(self.uv), list(self.group), list(self.out), list(self.tris)
        return m

    def normals(self):
        """Smooth normals: the area-weighted face normals of every vertex at the same
        place summed, so the texture's seams do not show as creases."""
        key = lambda p: tuple(round(c, 3) for c in p)
        sums = {}
        for a, b, c in self.tris:
            n = cross(sub(self.pos[b], self.pos[a]), sub(self.pos[c], self.pos[a]))
            for i in (a, b, c):
                k = key(self.pos[i])
                s = sums.get(k, (0.0, 0.0, 0.0))
                sums[k] = (s[0] + n[0], s[1] + n[1], s[2] + n[2])
        out = []
        for i, p in enumerate(self.pos):
            n = sums.get(key(p), self.out[i])
            length = math.sqrt(dot(n, n)) or 1.0
            out.append(tuple(c / length for c in n))
        return out


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def tube(mesh, rings, sides, rect, caps=(True, True)):
    """A tube along z: rings (z, centre x, centre y, radius x, radius y, bone group),
    top first; rect (u0, v0, u1, v1) of the part's texture, u around, v down it. The
    ends are closed by a fan about their centre."""
    u0, v0, u1, v1 = rect
    first = len(mesh.pos)
    n = len(rings)
    for r, (z, cx, cy, rx, ry, group) in enumerate(rings):
        for s in range(sides + 1):
            a = 2 * math.pi * s / sides
            d = (math.sin(a), math.cos(a), 0.0)           # s = 0 at the front (+y)
            p = (cx + rx * d[0], cy + ry * d[1], z)
            mesh.vertex(p, (u0 + (u1 - u0) * s / sides, v0 + (v1 - v0) * r / (n - 1)), group, d)
    for r in range(n - 1):
        for s in range(sides):
            a = first + r * (sides + 1) + s
            b, c, d = a + 1, a + sides + 1, a + sides + 2
            mesh.triangle(a, c, b)
            mesh.triangle(b, c, d)
    for end, ring in ((0, rings[0]), (n - 1, rings[-1])):
        if not caps[0 if end == 0 else 1]:
            continue
        z, cx, cy, _, _, group = ring
        direction = (0.0, 0.0, -1.0 if end == 0 else 1.0)
        centre = mesh.vertex((cx, cy, z), ((u0 + u1) / 2, v0 if end == 0 else v1), group, direction)
        base = first + end * (sides + 1)
        for s in range(sides):
            mesh.out[base + s] = tuple(mesh.out[base + s][k] * 0.2 + direction[k] for k in range(3))
            mesh.triangle(centre, base + s, base + s + 1)


def sphere(mesh, centre, radii, bands, sides, rect, group_of):
    """An ellipsoid of bands x sides quads, poles at top and bottom; group_of(z) gives
    the bone group of a ring at z."""
    cx, cy, cz = centre
    rings = []
    for b in range(bands + 1):
        t = math.pi * b / bands
        z = cz - radii[2] * math.cos(t)
        rings.append((z, cx, cy, max(radii[0] * math.sin(t), 0.05), max(radii[1] * math.sin(t), 0.05),
                      group_of(z)))
    tube(mesh, rings, sides, rect, caps=(False, False))


def limb(mesh, top, bottom, widths, joint_bones, sides, rect, caps=(True, True), bend=0.25):
    """A limb hanging from top to bottom (x, y, z of each end; z grows down): rings
    along it of the widths (radius x, radius y) evenly spaced; joint_bones (upper bone,
    lower bone) with the lower bone taking the rings past the bend share and both the
    ring at it."""
    n = len(widths)
    rings = []
    for i, (rx, ry) in enumerate(widths):
        t = i / (n - 1)
        p = [top[k] + (bottom[k] - top[k]) * t for k in range(3)]
        upper, lower = joint_bones
        if lower is None or t < bend - 0.01:
            group = (upper,)
        elif t <= bend + 0.01:
            group = (upper, lower)
        else:
            group = (lower,)
        rings.append((p[2], p[0], p[1], rx, ry, group))
    tube(mesh, rings, sides, rect, caps)


def head_offset(race, sex):
    """How far below the first race's head a race's head sits (model z). A head is
    chosen apart from the body (its face may be of any race), so every race's head is
    made for the first race's body and the head bone of the race's skeleton carries it
    down to its own neck."""
    return height(0, sex) - height(race, sex)


def part_mesh(part, race, sex):
    """The mesh of a part for a race and sex (the head's parts for the sex alone)."""
    b = Build(0 if part in ("face", "hair") else race, sex)
    m = Mesh()
    h = b.h
    if part == "chest":
        # The torso from below the waist to the neck; the upper arms to below the elbow.
        rings = [(-b.z_pelvis + 1.5, 0.0, 0.0, b.hip_rx * 0.95, b.chest_ry * 0.9, (PELVIS, SPINE)),
                 (-b.z_waist, 0.0, 0.0, b.waist_rx, b.chest_ry * 0.85, (SPINE,)),
                 (-(b.z_waist + b.z_chest) / 2, 0.0, 0.2, b.waist_rx * 1.08, b.chest_ry * 0.95, (SPINE, CHEST)),
                 (-b.z_chest, 0.0, 0.4, b.chest_rx, b.chest_ry * 1.05, (CHEST,)),
                 (-(b.z_chest + b.z_shoulder) / 2, 0.0, 0.3, b.chest_rx * 1.05, b.chest_ry, (CHEST,)),
                 (-b.z_shoulder, 0.0, 0.0, b.chest_rx * 0.98, b.chest_ry * 0.85, (CHEST,)),
                 (-b.z_shoulder - h * 0.02, 0.0, 0.0, b.chest_rx * 0.55, b.chest_ry * 0.6, (CHEST, HEAD)),
                 (-b.z_neck, 0.0, 0.0, b.head_r * 0.5, b.head_r * 0.5, (CHEST, HEAD))]
        tube(m, rings, 16, (0.0, 0.0, 0.6, 1.0), caps=(False, True))
        for side, (arm, fore), v in ((-1, (L_ARM, L_FORE), 0.0), (1, (R_ARM, R_FORE), 0.5)):
            x = side * b.shoulder_x
            top = (x, 0.0, -b.z_shoulder - b.arm_r * 0.6)
            bottom = (side * (b.shoulder_x + 1.0), 0.0, -b.z_elbow + 1.0)
            r = b.arm_r
            limb(m, top, bottom, [(r * 1.25, r * 1.35), (r * 1.15, r * 1.2), (r * 1.05, r * 1.05), (r, r)],
                 (arm, fore), 10, (0.6, v, 1.0, v + 0.5), caps=(True, False), bend=2.0)
            # The shoulder's cap joins the arm to the chest.
            sphere(m, (x * 0.92, 0.0, -b.z_shoulder), (r * 1.45, r * 1.5, r * 1.3), 5, 10, (0.6, v, 1.0, v + 0.1),
                   lambda z: (CHEST, arm))
    elif part == "legs":
        rings = [(-b.z_waist + 1.0, 0.0, 0.0, b.waist_rx * 0.97, b.chest_ry * 0.8, (PELVIS, SPINE)),
                 (-b.z_pelvis, 0.0, -0.2, b.hip_rx, b.chest_ry * 0.9, (PELVIS,)),
                 (-b.z_hip + 1.5, 0.0, -0.3, b.hip_rx * 0.98, b.chest_ry * 0.85, (PELVIS, L_THIGH, R_THIGH))]
        tube(m, rings, 16, (0.0, 0.0, 0.4, 0.3), caps=(True, True))
        for side, (thigh, shin), u in ((-1, (L_THIGH, L_SHIN), 0.4), (1, (R_THIGH, R_SHIN), 0.7)):
            x = side * b.hip_x
            r = b.leg_r
            limb(m, (x, 0.0, -b.z_hip - 1.0), (x, 0.0, -b.z_ankle),
                 [(r * 1.05, r * 1.1), (r * 0.95, r * 1.0), (r * 0.8, r * 0.85), (r * 0.68, r * 0.72),
                  (r * 0.72, r * 0.8), (r * 0.6, r * 0.66), (r * 0.5, r * 0.55), (r * 0.45, r * 0.48)],
                 (thigh, shin), 12, (u, 0.0, u + 0.3, 1.0), caps=(True, True), bend=(b.z_hip - b.z_knee) /
                 (b.z_hip + 1.0 - b.z_ankle) + 0.0)
    elif part == "hands":
        for side, (fore, hand), u in ((-1, (L_FORE, L_HAND), 0.0), (1, (R_FORE, R_HAND), 0.5)):
            x0 = side * (b.shoulder_x + 1.0)
            r = b.arm_r
            limb(m, (x0, 0.0, -b.z_elbow - 1.5), (side * (b.shoulder_x + 1.5), 0.0, -b.z_wrist),
                 [(r, r), (r * 0.95, r * 0.98), (r * 0.8, r * 0.8), (r * 0.65, r * 0.7)],
                 (fore, None), 10, (u, 0.0, u + 0.5, 0.6), caps=(True, False))
            # The hand: a flat paddle from the wrist to the fingertips.
            xh = side * (b.shoulder_x + 1.6)
            sphere(m, (xh, 0.3, -(b.z_wrist + b.z_fingers) / 2 - 0.3),
                   (r * 0.6, r * 1.05, (b.z_wrist - b.z_fingers) / 2 + 0.8), 6, 10, (u, 0.6, u + 0.5, 1.0),
                   lambda z: (hand,))
    elif part == "feet":
        for side, foot, u in ((-1, L_FOOT, 0.0), (1, R_FOOT, 0.5)):
            x = side * b.hip_x
            r = b.leg_r * 0.55
            rings = [(-b.z_ankle - 1.5, x, 0.0, r, r * 1.05, (foot,)),
                     (-b.z_ankle * 0.5, x, 0.6, r * 1.15, r * 1.5, (foot,)),
                     (0.0, x, 1.0, r * 1.2, r * 1.8, (foot,))]
            tube(m, rings, 10, (u, 0.0, u + 0.5, 0.5), caps=(True, True))
            # The toes forward, a flattened half ball.
            sphere(m, (x, r * 1.8, -r * 0.5), (r * 1.05, r * 1.4, r * 0.5), 4, 10, (u, 0.5, u + 0.5, 1.0),
                   lambda z: (foot,))
    elif part == "face":
        r = b.head_r
        centre = (0.0, 0.4, -(h - r * 1.15))
        sphere(m, centre, (r * 0.88, r * 1.0, r * 1.15), 12, 18, (0.0, 0.0, 1.0, 0.85), lambda z: (HEAD,))
        limb(m, (0.0, 0.0, -b.z_neck + 1.0), (0.0, 0.2, -(h - r * 1.4)), [(r * 0.42, r * 0.45), (r * 0.4, r * 0.42)],
             (HEAD, None), 10, (0.0, 0.85, 1.0, 1.0), caps=(False, False))
    elif part == "hair":
        r = b.head_r
        centre = (0.0, 0.4, -(h - r * 1.15))
        # A cap over the top and back of the head, its crown at the body's full height.
        bands, sides = 8, 18
        rings = []
        for k in range(bands + 1):
            t = (math.pi * 0.38) * k / bands
            z = centre[2] - r * 1.15 * math.cos(t)
            grow = 1.12
            rings.append((z, centre[0], centre[1], max(r * 0.88 * grow * math.sin(t), 0.05),
                          max(r * 1.0 * grow * math.sin(t), 0.05), (HEAD,)))
        rings[0] = (-h, centre[0], centre[1], 0.05, 0.05, (HEAD,))
        tube(m, rings, sides, (0.0, 0.0, 1.0, 0.6), caps=(False, False))
        # Its back falls to the neck: a shell behind the head.
        back = []
        for k in range(6):
            z = centre[2] - r * 0.45 + r * 0.25 * k
            back.append((z, 0.0, centre[1] - r * 0.45, r * (0.95 - 0.06 * k), r * (0.72 - 0.05 * k), (HEAD,)))
        tube(m, back, sides, (0.0, 0.6, 1.0, 1.0), caps=(False, True))
    elif part == "emblem":
        # A plate on the back (-y).
        y = -b.chest_ry - 0.8
        rings = [(-b.z_shoulder + 2.0, 0.0, y, 5.0, 0.5, (CHEST,)), (-b.z_waist, 0.0, y, 5.0, 0.5, (SPINE,))]
        tube(m, rings, 4, (0.0, 0.0, 1.0, 1.0))
    else:
        raise ValueError(part)
    return m


def grouped(mesh):
    """The mesh with its vertices in runs by bone group, as a stored mesh holds them:
    (positions, normals, uvs, indices, vertices per group, bones per group, bone table)."""
    normals = mesh.normals()
    groups = sorted(set(mesh.group))
    order = sorted(range(len(mesh.pos)), key=lambda i: groups.index(mesh.group[i]))
    new = {old: k for k, old in enumerate(order)}
    indices = [new[i] for t in mesh.tris for i in t]
    counts = [sum(1 for g in mesh.group if g == group) for group in groups]
    return ([mesh.pos[i] for i in order], [normals[i] for i in order], [mesh.uv[i] for i in order], indices,
            counts, [len(g) for g in groups], [b for g in groups for b in g])


def bounds(race, sex):
    """(x0, y0, z0, x1, y1, z1): the box of the standing body."""
    points = [p for t in triangles(race, sex) for p in t]
    return tuple(min(p[k] for p in points) for k in range(3)) + tuple(max(p[k] for p in points) for k in range(3))


# ---------------------------------------------------------------------------
# Textures: what each part's texture shows, and which of it is skin
# ---------------------------------------------------------------------------
SKIN_TONES = [(196, 140, 104), (150, 100, 70), (226, 180, 146)]
HAIR_TONES = [(70, 42, 22), (30, 24, 20), (190, 150, 80)]
SHIRT, SHIRT_DARK = (116, 32, 30), (76, 20, 18)
TROUSERS, TROUSERS_DARK = (52, 64, 112), (34, 42, 78)
BOOTS, BOOTS_DARK = (86, 54, 30), (56, 34, 18)
BELT = (60, 40, 24)


def mix(a, b, t):
    return tuple(int(round(a[k] + (b[k] - a[k]) * t)) for k in range(3))


def grain(u, v, seed):
    """A little weave in the cloth: -1 .. 1, fixed by the point."""
    return math.sin(u * 91.0 + seed) * math.sin(v * 57.0 + 2 * seed)


def paint(part, race=0):
    """texel(u, v) -> (r, g, b, a) of the part's texture: u, v in 0..1 across it. The
    textures are shared by every race (the appearance's skin and hair colours tint
    them): race picks the tones painted."""
    skin = SKIN_TONES[race % len(SKIN_TONES)]
    hair = HAIR_TONES[race % len(HAIR_TONES)]

    def cloth(base, dark, u, v, seed):
        return mix(base, dark, 0.3 + 0.03 * grain(u, v, seed))

    def texel(u, v):
        if part == "chest":
            if u < 0.6:
                t = v
                if t > 0.9:
                    colour = mix(skin, (0, 0, 0), 0.1)         # the neck
                elif t < 0.05:
                    colour = BELT
                else:
                    colour = cloth(SHIRT, SHIRT_DARK, u, v, 1.0)
                    if 0.82 < t < 0.9:
                        colour = SHIRT_DARK                   # the collar
            else:
                colour = cloth(SHIRT, SHIRT_DARK, u, v, 2.0)
                if (v % 0.5) > 0.42:
                    colour = SHIRT_DARK                       # the sleeve's hem
        elif part == "legs":
            if u < 0.4 and v < 0.3:
                colour = BELT if v < 0.08 else cloth(TROUSERS, TROUSERS_DARK, u, v, 3.0)
            else:
                colour = cloth(TROUSERS, TROUSERS_DARK, u, v, 4.0)
                if v > 0.9:
                    colour = BOOTS_DARK                       # boot tops
        elif part == "hands":
            if v < 0.6:
                colour = cloth(SHIRT, SHIRT_DARK, u, v, 5.0) if v < 0.25 else mix(skin, (0, 0, 0), 0.05)
            else:
                colour = mix(skin, (255, 255, 255), 0.05)
        elif part == "feet":
            colour = mix(BOOTS, BOOTS_DARK, 0.3 + 0.1 * grain(u, v, 6.0))
            if v > 0.45 and v < 0.55:
                colour = BOOTS_DARK
        elif part == "face":
            colour = skin
            if v < 0.85:
                # u = 0 (and 1) at the front: the features by the angle from the front.
                a = (u + 0.5) % 1.0 - 0.5
                if abs(abs(a) - 0.07) < 0.035 and 0.39 < v < 0.44:
                    colour = (245, 245, 240) if abs(abs(a) - 0.07) < 0.02 else (40, 60, 90)   # the eyes
                elif abs(abs(a) - 0.07) < 0.045 and 0.34 < v < 0.37:
                    colour = hair                                  # the brows
                elif abs(a) < 0.06 and 0.56 < v < 0.59:
                    colour = (150, 70, 60)                         # the mouth
                elif abs(a) < 0.02 and 0.44 < v < 0.52:
                    colour = mix(skin, (0, 0, 0), 0.15)            # the nose's shade
        elif part == "hair":
            colour = mix(hair, (0, 0, 0), 0.25 + 0.2 * math.sin(u * 140.0) * math.sin(v * 7.0))
        elif part == "emblem":
            colour = (200, 170, 60)
        else:
            raise ValueError(part)
        return colour + (255,)
    return texel


def skin_mask(part):
    """texel(u, v) -> (255, 255, 255, a): a = 255 where the part's texture is skin (the
    skin colour applies there), 0 on cloth, boots and hair."""
    def texel(u, v):
        if part == "chest":
            on = u < 0.6 and v > 0.9
        elif part == "hands":
            on = v >= 0.25
        elif part == "face":
            on = True
        else:
            on = False
        return (255, 255, 255, 255 if on else 0)
    return texel


# ---------------------------------------------------------------------------
# The skeleton's motion
# ---------------------------------------------------------------------------
# Sequences: (name, start, end) on the time line, a gap between each so that no two
# share a key time. The ids are the realm's own names for them.
SEQUENCE_SPANS = [("other", 0, 200000), ("idle", 210000, 310000), ("idle2", 320000, 420000),
                  ("walk", 430000, 530000), ("run", 540000, 606000), ("turn", 620000, 720000),
                  ("action", 730000, 880000), ("die", 890000, 1010000), ("hit", 1020000, 1060000)]
KEYS_PER_SEQUENCE = 12
WALK_STRIDE = 0.5          # thigh swing of the walk, radians
RUN_STRIDE = 0.8


def pose(name, phase, tall=70.0):
    """The bones' (angles (x, y, z) in radians, offset (x, y, z)) at a phase 0..1 of a
    sequence of a body `tall` high: only the bones that move are named."""
    s = math.sin(2 * math.pi * phase)
    c = math.cos(2 * math.pi * phase)
    out = {}
    if name in ("idle", "idle2", "other"):
        # Breathing: the chest rises and the shoulders lift and settle.
        depth = 0.3 if name != "other" else 0.2
        breath = 0.5 - 0.5 * c
        out[CHEST] = ((-0.03 * breath, 0.0, 0.0), (0.0, 0.0, -depth * breath))
        out[SPINE] = ((0.02 * breath, 0.0, 0.0), (0.0, 0.0, 0.0))
        out[L_ARM] = ((0.0, 0.0, 0.0), (0.0, 0.0, -0.2 * breath))
        out[R_ARM] = ((0.0, 0.0, 0.0), (0.0, 0.0, -0.2 * breath))
        out[HEAD] = ((0.02 * s if name == "other" else 0.0, 0.0, 0.25 * s if name == "other" else 0.0),
                     (0.0, 0.0, 0.0))
    elif name in ("walk", "run"):
        stride = WALK_STRIDE if name == "walk" else RUN_STRIDE
        bob = (0.8 if name == "walk" else 1.6) * abs(s)
        out[PELVIS] = ((0.0, 0.0, 0.08 * s), (0.0, 0.0, bob - 0.5))
        out[CHEST] = ((0.05 if name == "run" else 0.0, 0.0, -0.1 * s), (0.0, 0.0, 0.0))
        for thigh, shin, sign in ((L_THIGH, L_SHIN, 1), (R_THIGH, R_SHIN, -1)):
            swing = sign * s
            # A thigh forward is a turn toward +y; the knee bends the shin back.
            out[thigh] = ((stride * swing, 0.0, 0.0), (0.0, 0.0, 0.0))
            lift = max(0.0, sign * math.sin(2 * math.pi * phase + 1.2))
            out[shin] = ((-(0.15 + (0.9 if name == "walk" else 1.4) * lift), 0.0, 0.0), (0.0, 0.0, 0.0))
        for arm, fore, sign in ((L_ARM, L_FORE, -1), (R_ARM, R_FORE, 1)):
            out[arm] = ((0.6 * stride * sign * s, 0.0, 0.0), (0.0, 0.0, 0.0))
            out[fore] = ((0.25 + (0.9 if name == "run" else 0.2), 0.0, 0.0), (0.0, 0.0, 0.0))
    elif name == "turn":
        # On the spot: the body turns a quarter and back, the feet stepping.
        out[PELVIS] = ((0.0, 0.0, 0.5 * math.sin(math.pi * phase) ** 2), (0.0, 0.0, 0.0))
        out[L_THIGH] = ((0.2 * max(0.0, math.sin(4 * math.pi * phase)), 0.0, 0.0), (0.0, 0.0, 0.0))
        out[R_THIGH] = ((0.2 * max(0.0, -math.sin(4 * math.pi * phase)), 0.0, 0.0), (0.0, 0.0, 0.0))
    elif name == "action":
        # A wave of the right arm: raised to the side, the forearm swinging.
        lift = math.sin(math.pi * phase)
        out[R_ARM] = ((0.0, -2.4 * lift, 0.0), (0.0, 0.0, 0.0))
        out[R_FORE] = ((0.0, 0.0, 0.6 * lift * math.sin(6 * math.pi * phase)), (0.0, 0.0, 0.0))
        out[CHEST] = ((0.0, 0.05 * lift, 0.0), (0.0, 0.0, 0.0))
    elif name == "die":
        # A fall onto the back: the pelvis turns a quarter back (a turn toward +y takes
        # the legs forward, the trunk back) and drops until the trunk lies a chest's
        # depth above the ground; the knees buckle on the way and the arms fly out. The
        # last quarter lies still: the dead pose is the sequence's end.
        t = min(1.0, phase / 0.75) ** 2
        buckle = math.sin(math.pi * min(1.0, phase / 0.75))
        out[PELVIS] = ((0.5 * math.pi * t, 0.0, 0.0), (0.0, 0.0, (0.52 - 0.07) * tall * t))
        for thigh, shin in ((L_THIGH, L_SHIN), (R_THIGH, R_SHIN)):
            out[thigh] = ((0.4 * buckle, 0.0, 0.0), (0.0, 0.0, 0.0))
            out[shin] = ((-0.8 * buckle, 0.0, 0.0), (0.0, 0.0, 0.0))
        out[L_ARM] = ((0.0, 1.1 * t, 0.0), (0.0, 0.0, 0.0))
        out[R_ARM] = ((0.0, -1.1 * t, 0.0), (0.0, 0.0, 0.0))
        out[HEAD] = ((0.3 * buckle, 0.0, 0.0), (0.0, 0.0, 0.0))
    elif name == "hit":
        # A flinch: the trunk and head thrown back, the arms up in front, and back again.
        jolt = math.sin(math.pi * phase)
        out[PELVIS] = ((0.0, 0.0, 0.0), (0.0, -0.03 * tall * jolt, 0.0))
        out[SPINE] = ((0.15 * jolt, 0.0, 0.0), (0.0, 0.0, 0.0))
        out[CHEST] = ((0.35 * jolt, 0.0, 0.0), (0.0, 0.0, 0.0))
        out[HEAD] = ((0.4 * jolt, 0.0, 0.0), (0.0, 0.0, 0.0))
        out[L_ARM] = ((0.7 * jolt, 0.0, 0.0), (0.0, 0.0, 0.0))
        out[R_ARM] = ((0.7 * jolt, 0.0, 0.0), (0.0, 0.0, 0.0))
    else:
        raise ValueError(name)
    return out


STEP = 2 * math.pi / 65535


def angle_word(a):
    """A stored angle word: 0..65535 across -pi..pi."""
    return max(0, min(65535, int(round((a + math.pi) / STEP))))


def bone_keys(race, sex):
    """Per bone of a race's and sex's skeleton: translation keys [(time, (x, y, z))] and
    rotation keys [(time, (w0, w1, w2))] over every sequence of SEQUENCE_SPANS."""
    rotations = [[] for _ in range(BONES)]
    translations = [[] for _ in range(BONES)]
    for name, start, end in SEQUENCE_SPANS:
        for k in range(KEYS_PER_SEQUENCE + 1):
            phase = k / KEYS_PER_SEQUENCE
            t = start + (end - start) * k // KEYS_PER_SEQUENCE
            moved = pose(name, phase, height(race, sex))
            for bone in range(1, BONES):
                angles, offset = moved.get(bone, ((0.0, 0.0, 0.0), (0.0, 0.0, 0.0)))
                if bone == HEAD:
                    offset = (offset[0], offset[1], offset[2] + head_offset(race, sex))
                rotations[bone].append((t, tuple(angle_word(a) for a in angles)))
                translations[bone].append((t, offset))
    still = angle_word(0.0)
    for bone in range(BONES):
        if all(w == (still,) * 3 for _, w in rotations[bone]):
            rotations[bone] = []
        if all(o == (0.0, 0.0, 0.0) for _, o in translations[bone]):
            translations[bone] = []
    return translations, rotations


def triangles(race, sex, parts=("chest", "legs", "hands", "feet", "face", "hair")):
    """The standing body's triangles, each three (x, y, z) corners in model space."""
    out = []
    for part in parts:
        m = part_mesh(part, race, sex)
        # The head's parts as the race's head bone carries them.
        pos = [(x, y, z + head_offset(race, sex)) if HEAD in g else (x, y, z) for (x, y, z), g in zip(m.pos, m.group)]
        out += [tuple(pos[i] for i in t) for t in m.tris]
    return out


def triangle_file(race, sex):
    """The body's triangles as the interface tests read them: u32 count, then count x 9
    f32 (three corners x, y, z), little-endian."""
    import struct
    tris = triangles(race, sex)
    return struct.pack("<I", len(tris)) + b"".join(struct.pack("<9f", *(c for p in t for c in p)) for t in tris)
