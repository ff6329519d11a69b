#!/usr/bin/env python3
"""Path chunks (map chunk kind 8) and floor plans decomposed into trapezoids, for the
client's path tests and benchmark. Written from the description of the path data
format, never from the client's reader. All numbers little-endian, unaligned.

Tagged sections: u8 tag, then (not in the stripped stage) u32 length of what follows.

Stripped chunk (stage 1, as downloaded):
  header       u32 magic 0xEEFE704C, u8 type 12, u32 sequence
  section 7    u16 count, count x {f32 x, f32 y}: the ground's seed points
  section 14   u32 checksum of the authoring side's path data, u8 the client ignores
  section 255  empty
Bloated chunk (stage 2, as loaded):
  header       u32 magic, u32 type 12, u32 sequence (never 0xFFFFFFFF)
  section 7    as stripped
  section 8    u32 plane count, then per plane ten sections in the order
               0, 11, 1, 2, 3, 4, 5, 6, 10, 9:
                 0  eight u32 counts: seeds, vertices, trapezoids, X nodes, Y nodes,
                    sinks, portals, trapezoid references
                 11 seeds {f32 x, y}      1 vertices {f32 x, y}
                 2  trapezoids, 44 bytes: u32 above[2], below[2] (0xFFFFFFFF none),
                    u16 portal left, right (0xFFFF none), f32 yTop, yBottom,
                    xLeftTop, xRightTop, xLeftBottom, xRightBottom
                 3  u8 root type (0 X, 1 Y, 2 sink): the first node of that kind
                 4  X nodes {u32 upper vertex, lower vertex, left child, right child}
                 5  Y nodes {u32 vertex, above child, below child}
                 6  sinks {u32 trapezoid}
                 10 references {u32 trapezoid}: the portals' runs, concatenated
                 9  portals, 9 bytes: u16 run count (< 1024), u16 first reference,
                    u16 pair plane, u16 pair id, u8 flags (4: searches do not cross it
                    from this side)
               Node indexes: X nodes from 0, Y nodes from 0x40000000, sinks from
               0x80000000; 0xFFFFFFFF none. Trapezoid indexes are the plane's own.
               Partner portals share a pair id, each naming the other's plane.
  section 12   u16 count (at most the plane count), u16 prop index per plane from
               plane 0 (whose entry means nothing); a run of planes on one prop
               takes its layers 0, 1, 2 ...
  section 13   obstacle grid: u16 width, u16 height, u16 circle count; cells of
               1024 units from the map's minimum x and maximum y, row by row,
               {u8 count, u16 first circle}; circles {f32 x, y, radius}. A circle
               enters every cell its box grown by 100 units touches.
  section 14   u32 checksum, u8 1 when the client's own build differed
  section 255  empty

Floor plans: an outer polygon with holes (convex polygons) and inner walls (segments
with walkable ground on both sides), each plane decomposed by horizontal rays from
every vertex to the nearest edge, with a query graph of its own: Y nodes over the
vertices' heights, X nodes over the edges crossing each band between two heights.
Edges may be marked as portals joining planes.

  pathwriter.py OUTDIR          the test plans, maps and references (see write_tests)
  pathwriter.py --bench FILE    a bloated map of a large plan for the benchmark
"""

import math
import os
import random
import struct
import sys
from collections import defaultdict

import mapwriter as mw

PATH_MAGIC = 0xEEFE704C
PATH_TYPE = 12
SEQUENCE_FAST_SAVE = 0xFFFFFFFF

TAG_SEEDS, TAG_MAPS, TAG_PROPS, TAG_OBSTACLES, TAG_SYNC, TAG_END = 7, 8, 12, 13, 14, 255
PLANE_TAGS = (0, 11, 1, 2, 3, 4, 5, 6, 10, 9)

X_NODE, Y_NODE, SINK_NODE = 0, 1, 2
FIRST_Y, FIRST_SINK = 0x40000000, 0x80000000
NONE = 0xFFFFFFFF
NO_PORTAL = 0xFFFF
ONE_WAY = 4
PORTAL_RUN_MAX = 1023

CELL = 1024.0
PADDING = 100.0

f32 = mw.f32


# ---------------------------------------------------------------------------
# Sections
# ---------------------------------------------------------------------------

def section(tag, payload, stage=mw.STAGE_BLOAT):
    return mw.section(stage, tag, payload)


def stripped_chunk(seeds, checksum, sequence=7):
    out = struct.pack("<IBI", PATH_MAGIC, PATH_TYPE, sequence)
    out += section(TAG_SEEDS, struct.pack("<H", len(seeds)) + points(seeds), mw.STAGE_STRIP)
    out += section(TAG_SYNC, struct.pack("<IB", checksum, 0), mw.STAGE_STRIP)
    return out + section(TAG_END, b"", mw.STAGE_STRIP)


def points(pts):
    return b"".join(struct.pack("<2f", x, y) for x, y in pts)


# ---------------------------------------------------------------------------
# Decomposition
# ---------------------------------------------------------------------------

class Edge:
    """A non-horizontal edge, from its upper to its lower end."""

    def __init__(self, a, b, boundary, portal):
        assert a[1] != b[1], "horizontal edges are no trapezoid sides"
        self.upper, self.lower = (a, b) if a[1] > b[1] else (b, a)
        self.boundary = boundary            # crossing it enters or leaves the walkable area
        self.portal = portal                # the Portal it carries, or None

    def x_at(self, y):
        (ux, uy), (lx, ly) = self.upper, self.lower
        return ux + (lx - ux) * (y - uy) / (ly - uy)


class Portal:
    """A portal mark: the edge joins this plane to pair_plane under pair_id. Flags apply
    to the portal of the trapezoids on the edge's left and right side."""

    def __init__(self, pair_plane, pair_id, left_flags=0, right_flags=0):
        self.pair_plane, self.pair_id = pair_plane, pair_id
        self.left_flags, self.right_flags = left_flags, right_flags


class Trapezoid:
    def __init__(self, left, right, top, bottom):
        self.left, self.right = left, right
        self.top, self.bottom = top, bottom
        self.above, self.below = [], []
        self.portal_left = self.portal_right = NO_PORTAL

    def close(self):
        self.xlt, self.xrt = self.left.x_at(self.top), self.right.x_at(self.top)
        self.xlb, self.xrb = self.left.x_at(self.bottom), self.right.x_at(self.bottom)

    def corners(self):
        """Counter-clockwise, as f32 values."""
        return [(f32(self.xlb), f32(self.bottom)), (f32(self.xrb), f32(self.bottom)),
                (f32(self.xrt), f32(self.top)), (f32(self.xlt), f32(self.top))]


class Node:
    def __init__(self, kind, **fields):
        self.kind = kind
        self.__dict__.update(fields)


class Plane:
    """One plane's floor plan and, once decomposed, its trapezoids and query graph."""

    def __init__(self, outer, holes=(), walls=(), portals=None, seeds=None):
        self.outer = [tuple(map(float, p)) for p in outer]
        self.holes = [[tuple(map(float, p)) for p in h] for h in holes]
        self.walls = [tuple(tuple(map(float, p)) for p in w) for w in walls]
        self.portals = portals or {}        # frozenset({a, b}) -> Portal
        self.seeds = seeds
        self.decompose()

    def polygons(self):
        return [self.outer] + self.holes

    def decompose(self):
        edges = []
        vertices = set()

        def mark(a, b):
            return self.portals.get(frozenset((a, b)))

        for poly in self.polygons():
            for i, a in enumerate(poly):
                b = poly[(i + 1) % len(poly)]
                vertices.add(a)
                if a[1] != b[1]:
                    edges.append(Edge(a, b, True, mark(a, b)))
        for a, b in self.walls:
            vertices.update((a, b))
            edges.append(Edge(a, b, False, mark(a, b)))
        for key in self.portals:
            assert any(frozenset((e.upper, e.lower)) == key for e in edges), "a portal on no side"
        self.vertices = sorted(vertices, key=lambda v: (-v[1], v[0]))
        self.edges = edges
        xs_at = defaultdict(list)
        for x, y in vertices:
            xs_at[y].append(x)
        self.ys = ys = sorted(xs_at, reverse=True)
        self.y_vertex = {y: min((x, y) for x in xs_at[y]) for y in ys}

        # A sweep down the heights: the edges crossing each band, and its walkable cells.
        by_upper = sorted(edges, key=lambda e: -e.upper[1])
        active, at = [], 0
        self.bands = []                     # per band: (edges sorted by x, cells)
        self.trapezoids = traps = []
        open_cells = {}
        for i in range(len(ys) - 1):
            top, bottom = ys[i], ys[i + 1]
            while at < len(by_upper) and by_upper[at].upper[1] >= top:
                active.append(by_upper[at])
                at += 1
            active = [e for e in active if e.lower[1] < top]
            mid = (top + bottom) / 2
            crossing = sorted(active, key=lambda e: e.x_at(mid))
            cells, inside = [], False
            for k, e in enumerate(crossing):
                if e.boundary:
                    inside = not inside
                if inside and k + 1 < len(crossing):
                    cells.append((k, crossing[k], crossing[k + 1]))
            band_cells = {}
            next_open = {}
            for k, left, right in cells:
                key = (id(left), id(right))
                xl, xr = left.x_at(top), right.x_at(top)
                trap = open_cells.get(key)
                # A vertex on the band's top between the two walls cuts them apart.
                if trap is None or any(xl <= x <= xr for x in xs_at[top]):
                    trap = Trapezoid(left, right, top, bottom)
                    traps.append(trap)
                trap.bottom = bottom
                next_open[key] = trap
                band_cells[k + 1] = trap    # the region right of edge k
            open_cells = next_open
            self.bands.append((crossing, band_cells))
        for t in traps:
            t.close()
        self.link_neighbours()
        self.build_portals()
        self.build_graph()

    def link_neighbours(self):
        by_top = defaultdict(list)
        for t in self.trapezoids:
            by_top[t.top].append(t)
        for t in self.trapezoids:
            for u in by_top.get(t.bottom, ()):
                if min(t.xrb, u.xrt) - max(t.xlb, u.xlt) > 1e-6:
                    t.below.append(u)
                    u.above.append(t)
        for t in self.trapezoids:
            t.above.sort(key=lambda n: n.xlb)
            t.below.sort(key=lambda n: n.xlt)
            assert len(t.above) <= 2 and len(t.below) <= 2, "more than two neighbours across a side"

    def build_portals(self):
        """Each mark gives a portal per side with trapezoids: a run down the edge."""
        self.portal_records = []            # (run, pair plane, pair id, flags)
        for key, mark in self.portals.items():
            sides = []
            for side, flags in (("left", mark.left_flags), ("right", mark.right_flags)):
                # Trapezoids left of the portal have it as their right wall.
                run = [t for t in self.trapezoids
                       if frozenset(((t.right if side == "left" else t.left).upper,
                                     (t.right if side == "left" else t.left).lower)) == key]
                if run:
                    sides.append((side, flags, sorted(run, key=lambda t: -t.top)))
            for side, flags, run in sides:
                index = len(self.portal_records)
                assert len(run) <= PORTAL_RUN_MAX
                self.portal_records.append((run, mark.pair_plane, mark.pair_id, flags))
                for t in run:
                    if side == "left":
                        t.portal_right = index
                    else:
                        t.portal_left = index

    def build_graph(self):
        """Y nodes halve the heights, X nodes halve each band's edges; sinks are shared
        by the bands a trapezoid spans. Regions outside the walkable area are None."""
        self.sinks = {}
        for t in self.trapezoids:
            self.sinks[id(t)] = Node(SINK_NODE, trapezoid=t)
        ys = self.ys

        def band_tree(crossing, cells, lo, hi):
            if lo == hi:
                t = cells.get(lo)
                return self.sinks[id(t)] if t else None
            mid = (lo + hi) // 2
            e = crossing[mid]
            return Node(X_NODE, upper=e.upper, lower=e.lower, left=band_tree(crossing, cells, lo, mid),
                        right=band_tree(crossing, cells, mid + 1, hi))

        def y_tree(lo, hi):
            # Region 0 lies above the first height, region len(ys) below the last.
            if lo == hi:
                if lo == 0 or lo == len(ys):
                    return None
                crossing, cells = self.bands[lo - 1]
                return band_tree(crossing, cells, 0, len(crossing))
            mid = (lo + hi) // 2
            return Node(Y_NODE, vertex=self.y_vertex[ys[mid]], above=y_tree(lo, mid), below=y_tree(mid + 1, hi))

        self.root = y_tree(0, len(ys)) if ys else None

    # -- Serialising ------------------------------------------------------------

    def data(self):
        """The plane's records, as lists that damage tests may change before packing."""
        vertex_index = {v: i for i, v in enumerate(self.vertices)}
        trap_index = {id(t): i for i, t in enumerate(self.trapezoids)}
        # Number the nodes from the root with a stack: the root first of its kind.
        lists = {X_NODE: [], Y_NODE: [], SINK_NODE: []}
        bases = {X_NODE: 0, Y_NODE: FIRST_Y, SINK_NODE: FIRST_SINK}
        index = {}
        stack = [self.root] if self.root else []
        while stack:
            n = stack.pop()
            if n is None or id(n) in index:
                continue
            index[id(n)] = bases[n.kind] + len(lists[n.kind])
            lists[n.kind].append(n)
            if n.kind == X_NODE:
                stack += [n.left, n.right]
            elif n.kind == Y_NODE:
                stack += [n.above, n.below]

        def ref(n):
            return NONE if n is None else index[id(n)]

        def tref(t):
            return NONE if t is None else trap_index[id(t)]

        d = PlaneData()
        d.seeds = self.seeds if self.seeds is not None else [self.inner_point()]
        d.vertices = list(self.vertices)
        for t in self.trapezoids:
            links = (t.above + [None, None])[:2] + (t.below + [None, None])[:2]
            d.trapezoids.append([tref(n) for n in links] + [t.portal_left, t.portal_right, t.top, t.bottom,
                                                             t.xlt, t.xrt, t.xlb, t.xrb])
        d.root_type = self.root.kind if self.root else SINK_NODE
        d.x_nodes = [[vertex_index[n.upper], vertex_index[n.lower], ref(n.left), ref(n.right)]
                     for n in lists[X_NODE]]
        d.y_nodes = [[vertex_index[n.vertex], ref(n.above), ref(n.below)] for n in lists[Y_NODE]]
        d.sinks = [trap_index[id(n.trapezoid)] for n in lists[SINK_NODE]]
        for run, pair_plane, pair_id, flags in self.portal_records:
            d.portals.append([len(run), len(d.references), pair_plane, pair_id, flags])
            d.references += [trap_index[id(t)] for t in run]
        return d

    def inner_point(self):
        if not self.trapezoids:
            return (0.0, 0.0)
        t = self.trapezoids[0]
        return ((t.xlt + t.xrt + t.xlb + t.xrb) / 4, (t.top + t.bottom) / 2)


class PlaneData:
    """The ten sections of one plane as plain lists; counts may be overridden."""

    def __init__(self):
        self.seeds, self.vertices, self.trapezoids = [], [], []
        self.root_type = SINK_NODE
        self.x_nodes, self.y_nodes, self.sinks, self.references, self.portals = [], [], [], [], []
        self.counts = None                  # None: the lists' lengths

    def to_bytes(self):
        counts = self.counts or [len(self.seeds), len(self.vertices), len(self.trapezoids), len(self.x_nodes),
                                 len(self.y_nodes), len(self.sinks), len(self.portals), len(self.references)]
        body = {
            0: struct.pack("<8I", *counts),
            11: points(self.seeds),
            1: points(self.vertices),
            2: b"".join(struct.pack("<4I2H6f", *t) for t in self.trapezoids),
            3: struct.pack("<B", self.root_type),
            4: b"".join(struct.pack("<4I", *n) for n in self.x_nodes),
            5: b"".join(struct.pack("<3I", *n) for n in self.y_nodes),
            6: b"".join(struct.pack("<I", s) for s in self.sinks),
            10: b"".join(struct.pack("<I", r) for r in self.references),
            9: b"".join(struct.pack("<4HB", *p) for p in self.portals),
        }
        return b"".join(section(tag, body[tag]) for tag in PLANE_TAGS)


# ---------------------------------------------------------------------------
# Obstacles
# ---------------------------------------------------------------------------

def obstacle_grid(rect, circles):
    """Cells (each a list of circles, row by row from the top) and the grid's size."""
    x0, y0, x1, y1 = rect
    width, height = math.ceil((x1 - x0) / CELL), math.ceil((y1 - y0) / CELL)
    cells = [[] for _ in range(width * height)]
    for x, y, r in circles:
        assert r >= 0
        if r == 0:
            continue
        bx0, bx1 = max(x - r - PADDING, x0), min(x + r + PADDING, x1)
        by0, by1 = max(y - r - PADDING, y0), min(y + r + PADDING, y1)
        assert bx1 >= bx0 and by1 >= by0
        for row in range(math.floor((y1 - by1) / CELL), math.ceil((y1 - by0) / CELL)):
            for col in range(math.floor((bx0 - x0) / CELL), math.ceil((bx1 - x0) / CELL)):
                cells[row * width + col].append((x, y, r))
    return width, height, cells


def obstacle_bytes(rect, circles):
    width, height, cells = obstacle_grid(rect, circles)
    flat, heads = [], b""
    for cell in cells:
        heads += struct.pack("<BH", len(cell), len(flat))
        flat += cell
    return struct.pack("<3H", width, height, len(flat)) + heads + b"".join(struct.pack("<3f", *c) for c in flat)


def in_obstacle(circles, x, y):
    return any(r * r > (x - cx) ** 2 + (y - cy) ** 2 for cx, cy, r in circles)


# ---------------------------------------------------------------------------
# Chunks and maps
# ---------------------------------------------------------------------------

class PathData:
    """A bloated path chunk: planes, the props' plane list, obstacles, sync."""

    def __init__(self, planes, rect, props=None, circles=(), checksum=0x5EED5EED, out_of_sync=0, sequence=7,
                 seeds=((0.0, 0.0),)):
        self.planes = [p.data() if isinstance(p, Plane) else p for p in planes]
        self.rect = rect
        self.props = props if props is not None else [0] * len(self.planes)
        self.obstacles = obstacle_bytes(rect, circles)
        self.checksum, self.out_of_sync, self.sequence = checksum, out_of_sync, sequence
        self.seeds = list(seeds)
        self.plane_count = None             # None: the number of planes
        self.header = None                  # None: magic, type 12, sequence

    def to_bytes(self):
        out = self.header if self.header is not None else struct.pack("<3I", PATH_MAGIC, PATH_TYPE, self.sequence)
        out += section(TAG_SEEDS, struct.pack("<H", len(self.seeds)) + points(self.seeds))
        count = len(self.planes) if self.plane_count is None else self.plane_count
        out += section(TAG_MAPS, struct.pack("<I", count) + b"".join(p.to_bytes() for p in self.planes))
        out += section(TAG_PROPS, struct.pack("<H", len(self.props)) + b"".join(struct.pack("<H", p)
                                                                                  for p in self.props))
        out += section(TAG_OBSTACLES, self.obstacles)
        out += section(TAG_SYNC, struct.pack("<IB", self.checksum, self.out_of_sync))
        return out + section(TAG_END, b"")


def bloated_map(rect, path_bytes, name="path", guid=(0x11111111, 0x22222222, 0x33333333, 0x44444444)):
    """A loadable client map of Header, Map Parameters and the path chunk; the loader
    makes every other kind empty."""
    m = mw.MapFile(mw.CLIENT_CONTAINER, mw.STAGE_BLOAT)
    m.add(mw.HEADER, mw.header())
    m.add(mw.PARAMS, mw.map_params(rect, 3, guid, name))
    m.add(mw.PATH, path_bytes)
    return m


# ---------------------------------------------------------------------------
# Floor plans
# ---------------------------------------------------------------------------

def square(x, y, r):
    return [(x - r, y - r), (x + r, y - r), (x + r, y + r), (x - r, y + r)]


def diamond(x, y, rx, ry, skew):
    """A convex quadrilateral with four different heights: slanted sides."""
    return [(x, y - ry), (x + rx, y - skew), (x, y + ry), (x - rx, y + skew)]


def random_plan(rng, outer, count, size, margin):
    """Holes of both kinds, apart from each other and the outer wall, every vertex
    height used once (so that no side meets more than two neighbours)."""
    x0, y0, x1, y1 = outer
    holes, boxes, used = [], [], {y0, y1}
    tries = 0
    while len(holes) < count and tries < 20000:
        tries += 1
        cx = rng.randint(int(x0 + size + margin), int(x1 - size - margin))
        cy = rng.randint(int(y0 + size + margin), int(y1 - size - margin))
        rx, ry = rng.randint(size // 3, size), rng.randint(size // 3, size)
        if rng.random() < 0.5:
            hole = [(cx - rx, cy - ry), (cx + rx, cy - ry), (cx + rx, cy + ry), (cx - rx, cy + ry)]
        else:
            hole = diamond(cx, cy, rx, ry, rng.randint(-ry // 2, ry // 2) or 1)
        box = (cx - rx - margin, cy - ry - margin, cx + rx + margin, cy + ry + margin)
        heights = {p[1] for p in hole}
        if heights & used or any(not (box[2] < b[0] or b[2] < box[0] or box[3] < b[1] or b[3] < box[1])
                                 for b in boxes):
            continue
        holes.append(hole)
        boxes.append(box)
        used |= heights
    return holes


def rect_polygon(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


# ---------------------------------------------------------------------------
# References (shapely and networkx, Debian's python3-shapely and python3-networkx)
# ---------------------------------------------------------------------------

def walkable(plane):
    from shapely.geometry import Polygon
    return Polygon(plane.outer, plane.holes)


def trapezoid_polygons(plane):
    from shapely.geometry import Polygon
    return [Polygon(t.corners()) for t in plane.trapezoids]


def check_decomposition(plane):
    """The trapezoids tile the walkable area exactly (by area) and do not overlap."""
    area = walkable(plane).area
    total = sum(p.area for p in trapezoid_polygons(plane))
    assert abs(area - total) <= 1e-3 * max(area, 1), (area, total)


def random_f32_point(rng, box):
    x0, y0, x1, y1 = box
    return f32(rng.uniform(x0, x1)), f32(rng.uniform(y0, y1))


def point_cases(plane, rng, box, count):
    """Random points with the trapezoid that holds each (-1: none), away from the
    trapezoids' sides, where a 32-bit client may fairly decide either way."""
    from shapely.geometry import Point
    near = 0.05
    polys = [(poly, poly.bounds) for poly in trapezoid_polygons(plane)]
    cases = []
    while len(cases) < count:
        x, y = random_f32_point(rng, box)
        p = Point(x, y)
        close = [(i, poly) for i, (poly, b) in enumerate(polys)
                 if b[0] - near <= x <= b[2] + near and b[1] - near <= y <= b[3] + near]
        if any(poly.exterior.distance(p) < near for _, poly in close):
            continue
        holder = [i for i, poly in close if poly.contains(p)]
        assert len(holder) <= 1
        cases.append((x, y, holder[0] if holder else -1))
    return cases


def near_cases(plane, rng, box, count):
    """Points outside the walkable area with their distance to it."""
    from shapely.geometry import Point
    area = walkable(plane)
    cases = []
    while len(cases) < count:
        x, y = random_f32_point(rng, box)
        d = area.distance(Point(x, y))
        if 0.5 < d < 120:
            cases.append((x, y, d))
    return cases


def visibility_graph(plane):
    import networkx as nx
    from shapely.geometry import LineString
    from shapely.prepared import prep
    area = prep(walkable(plane).buffer(1e-6))
    corners = [p for poly in plane.polygons() for p in poly]
    g = nx.Graph()
    for i, a in enumerate(corners):
        for b in corners[i + 1:]:
            if area.covers(LineString([a, b])):
                g.add_edge(a, b, weight=math.dist(a, b))
    return g, corners, area


def shortest_length(graph, corners, area, start, goal):
    import networkx as nx
    from shapely.geometry import LineString
    if area.covers(LineString([start, goal])):
        return math.dist(start, goal)
    g = graph.copy()
    for end in (start, goal):
        for c in corners:
            if area.covers(LineString([end, c])):
                g.add_edge(end, c, weight=math.dist(end, c))
    try:
        return nx.dijkstra_path_length(g, start, goal)
    except (nx.NetworkXNoPath, nx.NodeNotFound):
        return None


def search_cases(plane, rng, box, count):
    """Start and goal inside the walkable area, at least a unit from any wall, with the
    length of the shortest walk between them."""
    from shapely.geometry import Point
    if not count:
        return []
    graph, corners, area = visibility_graph(plane)
    inner = walkable(plane)
    cases = []
    while len(cases) < count:
        ends = [random_f32_point(rng, box) for _ in range(2)]
        if not all(inner.contains(Point(e)) and inner.exterior.distance(Point(e)) > 1
                   and all(Point(e).distance(walkable_hole) > 1 for walkable_hole in hole_polygons(plane))
                   for e in ends):
            continue
        length = shortest_length(graph, corners, area, ends[0], ends[1])
        if length is not None and length > 1:
            cases.append((ends[0], ends[1], length))
    return cases


def hole_polygons(plane):
    from shapely.geometry import Polygon
    return [Polygon(h) for h in plane.holes]


# ---------------------------------------------------------------------------
# The test plans
# ---------------------------------------------------------------------------

MAP_RECT = (-3072.0, -3072.0, 3072.0, 3072.0)
PLAN_OUTER = (-2000.0, -2000.0, 2000.0, 2000.0)
ROOM = (0.0, 0.0, 1000.0, 1000.0)


def plan_rooms(seed):
    rng = random.Random(seed)
    holes = random_plan(rng, PLAN_OUTER, 24, 220, 90)
    return Plane(rect_polygon(*PLAN_OUTER), holes)


def plan_room():
    """One room, 1000 units square: walks against its walls and into its corners."""
    return Plane(rect_polygon(*ROOM))


def plan_bridge():
    """Plane 0: the ground, 0..3000 x 0..1000, cut by a river 1000..2000 across its whole
    height, with a door (an inner wall from (500, 300) to (500, 700)) that is a portal
    into the ground itself, crossable from its left side only. Plane 1: a bridge,
    1000..2000 x 400..600, on prop 5, joined to both banks by portals (pair ids 1 and 2).
    Plane 2: a second deck on prop 5, with no portals."""
    outer = [(0, 0), (3000, 0), (3000, 1000), (0, 1000)]
    # The river leaves a strip of ground along the top and bottom edges (y 0..50 and
    # 950..1000), so that the ground is one polygon with a hole.
    river = [(1000, 50), (2000, 50), (2000, 400), (2000, 600), (2000, 950), (1000, 950), (1000, 600), (1000, 400)]
    door = ((500, 300), (500, 700))
    ground = Plane(outer, [river], walls=[door], portals={
        frozenset(((1000, 600), (1000, 400))): Portal(1, 1),
        frozenset(((2000, 400), (2000, 600))): Portal(1, 2),
        frozenset(door): Portal(0, 3, left_flags=0, right_flags=ONE_WAY),
    })
    bridge = Plane([(1000, 400), (2000, 400), (2000, 600), (1000, 600)], portals={
        frozenset(((1000, 400), (1000, 600))): Portal(0, 1),
        frozenset(((2000, 400), (2000, 600))): Portal(0, 2),
    })
    deck = Plane([(2200, 2200), (2400, 2200), (2400, 2400), (2200, 2400)])
    return [ground, bridge, deck]


def plan_pairs(reverse):
    """Six small planes; planes 3 and 5 share a portal (pair id 9), plane 4 holds a pair
    with itself (pair id 8). With reverse the same-plane pair's two portals come in the
    other order."""
    planes = []
    for i in range(6):
        x = 200.0 * i
        portals = {}
        if i == 3:
            portals[frozenset(((x + 100, x), (x + 100, x + 100)))] = Portal(5, 9)
        if i == 5:
            portals[frozenset(((x, x), (x, x + 100)))] = Portal(3, 9)
        walls = []
        if i == 4:
            walls = [((x + 50, x + 20), (x + 50, x + 80))]
            portals[frozenset(walls[0])] = Portal(4, 8)
        plane = Plane([(x, x), (x + 100, x), (x + 100, x + 100), (x, x + 100)], walls=walls, portals=portals)
        if i == 4 and reverse:
            plane.portal_records.reverse()
            for t in plane.trapezoids:
                t.portal_left = 1 - t.portal_left if t.portal_left != NO_PORTAL else NO_PORTAL
                t.portal_right = 1 - t.portal_right if t.portal_right != NO_PORTAL else NO_PORTAL
        planes.append(plane)
    return planes


def plan_tiles():
    """The ground of a 6144 x 6144 map: one rectangle and one slanted quadrilateral."""
    return Plane(rect_polygon(-2880.0, 96.0, -1920.0, 960.0)), \
        Plane([(0.0, -960.0), (960.0, -960.0), (480.0, 0.0), (0.0, 0.0)])


TEST_CIRCLES = ((-1500.0, 1800.0, 40.0), (-1024.0 - 50, 0.0, 30.0), (300.0, -300.0, 0.0), (1200.5, 1500.25, 75.0),
                (2950.0, -2950.0, 60.0), (-3000.0, 3000.0, 150.0))


def damaged_variants(base):
    """name -> bytes of a chunk damaged in one way, each fault one the reader refuses."""
    variants = {}

    def make(name, change):
        data = PathData(base["planes"], base["rect"], base["props"], base["circles"])
        change(data)
        variants[name] = data.to_bytes()

    def plane0(change):
        return lambda d: change(d.planes[0])

    def first_trap(field, value):
        def change(p):
            p.trapezoids[0][field] = value
        return change

    big = 0x7FFFFFF0
    make("magic", lambda d: setattr(d, "header", struct.pack("<3I", PATH_MAGIC ^ 1, PATH_TYPE, 7)))
    make("type", lambda d: setattr(d, "header", struct.pack("<3I", PATH_MAGIC, 13, 7)))
    make("fastsave", lambda d: setattr(d, "sequence", SEQUENCE_FAST_SAVE))
    make("roottype", plane0(lambda p: setattr(p, "root_type", 3)))
    make("xchild", plane0(lambda p: p.x_nodes[0].__setitem__(2, len(p.x_nodes) + 5)))
    make("ychild", plane0(lambda p: p.y_nodes[0].__setitem__(1, FIRST_Y + len(p.y_nodes))))
    make("sinkchild", plane0(lambda p: p.y_nodes[0].__setitem__(2, FIRST_SINK + len(p.sinks))))
    make("xvertex", plane0(lambda p: p.x_nodes[0].__setitem__(0, len(p.vertices))))
    make("yvertex", plane0(lambda p: p.y_nodes[0].__setitem__(0, len(p.vertices) + 100)))
    make("sink", plane0(lambda p: p.sinks.__setitem__(0, len(p.trapezoids))))
    make("above", plane0(first_trap(0, len(base["planes"][0].trapezoids))))
    make("below", plane0(first_trap(3, 0x7FFFFFFF)))
    make("portalleft", plane0(first_trap(4, len(base["planes"][0].portal_records))))
    make("portalright", plane0(first_trap(5, 0xFFFE)))
    make("reference", plane0(lambda p: p.references.__setitem__(0, len(p.trapezoids))))
    make("portalrun", plane0(lambda p: p.portals[0].__setitem__(1, len(p.references))))
    make("portalcount", plane0(lambda p: p.portals[0].__setitem__(0, 1024)))
    make("pairplane", plane0(lambda p: p.portals[0].__setitem__(2, len(base["planes"]))))
    make("infinite", plane0(first_trap(6, float("inf"))))
    make("upsidedown", plane0(first_trap(7, 1e6)))
    make("props", lambda d: setattr(d, "props", [0] * (len(d.planes) + 1)))
    make("planecount", lambda d: setattr(d, "plane_count", len(d.planes) + 1))
    make("hugeplanes", lambda d: setattr(d, "plane_count", big))
    make("hugecount", plane0(lambda p: setattr(p, "counts", [1, len(p.vertices), big, len(p.x_nodes), len(p.y_nodes),
                                                              len(p.sinks), len(p.portals), len(p.references)])))
    make("countmismatch", plane0(lambda p: setattr(p, "counts", [len(p.seeds), len(p.vertices),
                                                                  len(p.trapezoids) - 1, len(p.x_nodes),
                                                                  len(p.y_nodes), len(p.sinks), len(p.portals),
                                                                  len(p.references)])))
    make("obstaclecell", lambda d: setattr(d, "obstacles", struct.pack("<3H", 1, 1, 1) + struct.pack("<BH", 2, 0)
                                           + struct.pack("<3f", 0, 0, 5)))
    make("obstaclecut", lambda d: setattr(d, "obstacles", d.obstacles[:-1]))
    # A third portal under a key already paired.
    def third(d):
        p = d.planes[1]
        p.portals.append(list(p.portals[0]))
    make("paired", third)
    return variants


def cyclic_chunk(plane, rect):
    """The root's above child leads back to the root: a walk that never ends."""
    d = plane.data()
    assert d.root_type == Y_NODE
    d.y_nodes[0][1] = FIRST_Y
    return PathData([d], rect).to_bytes()


def loop_chunk(rect):
    """Two trapezoids stacked at 0..100 and 100..200, each the other's neighbour above
    and below: a walk up them never ends."""
    d = PlaneData()
    d.seeds = [(50.0, 50.0)]
    d.vertices = [(0.0, 100.0)]
    d.trapezoids = [[1, NONE, 1, NONE, NO_PORTAL, NO_PORTAL, 100.0, 0.0, 0.0, 100.0, 0.0, 100.0],
                    [0, NONE, 0, NONE, NO_PORTAL, NO_PORTAL, 200.0, 100.0, 0.0, 100.0, 0.0, 100.0]]
    d.root_type = Y_NODE
    d.y_nodes = [[0, FIRST_SINK + 1, FIRST_SINK]]
    d.sinks = [0, 1]
    return PathData([d], rect).to_bytes()


def xnull_chunk(rect):
    """A plane whose query graph is one X node, a wall from (500, 1000) down to (500, 0),
    with neither child: nothing lies on either side of it."""
    d = PlaneData()
    d.seeds = [(250.0, 500.0)]
    d.vertices = [(500.0, 1000.0), (500.0, 0.0)]
    d.root_type = X_NODE
    d.x_nodes = [[0, 1, NONE, NONE]]
    return PathData([d], rect).to_bytes()


def plan_island():
    """A room with a hole that holds an island: ground no walk from the room reaches."""
    return Plane(rect_polygon(0.0, 0.0, 1000.0, 1000.0),
                 [rect_polygon(300.0, 300.0, 700.0, 700.0), rect_polygon(400.0, 400.0, 600.0, 600.0)])


ENGINE_MESH = (b"tok\nrect -1000 -1000 1000 1000 25\nrect 2000 2000 2100 2100 5 point\n"
               b"rect -3000 -1000 -1000 1000 10 tilt\n")


def write_reference(path, plane, rect, rng, cases=(0, 0, 0), circles=()):
    """NAME.txt lines: "rect X0 Y0 X1 Y1", "outer X Y ...", "hole X Y ...",
    "wall X Y X Y", "trapezoids N", "point X Y TRAPEZOID", "near X Y DISTANCE",
    "search SX SY GX GY LENGTH", "circle X Y R", "obstacle X Y INSIDE"."""
    points_n, near_n, search_n = cases
    box = (plane_box(plane, 150))
    lines = ["rect %r %r %r %r" % rect]
    lines.append("outer " + " ".join("%r %r" % p for p in plane.outer))
    lines += ["hole " + " ".join("%r %r" % p for p in h) for h in plane.holes]
    lines += ["wall %r %r %r %r" % (a + b) for a, b in plane.walls]
    lines.append("trapezoids %d" % len(plane.trapezoids))
    lines += ["point %r %r %d" % c for c in point_cases(plane, rng, box, points_n)]
    lines += ["near %r %r %r" % c for c in near_cases(plane, rng, box, near_n)]
    lines += ["search %r %r %r %r %r" % (s + g + (length,)) for s, g, length in search_cases(plane, rng, box, search_n)]
    lines += ["circle %r %r %r" % c for c in circles]
    for _ in range(2000 if circles else 0):
        x, y = random_f32_point(rng, rect)
        if any(abs(math.hypot(x - cx, y - cy) - r) < 0.01 for cx, cy, r in circles):
            continue
        inside = rect[0] < x < rect[2] and rect[1] < y < rect[3] and in_obstacle(circles, x, y)
        lines.append("obstacle %r %r %d" % (x, y, inside))
    # Points near the circles, where the cells matter.
    for cx, cy, r in circles:
        for _ in range(50):
            x, y = f32(cx + rng.uniform(-r - 20, r + 20)), f32(cy + rng.uniform(-r - 20, r + 20))
            if abs(math.hypot(x - cx, y - cy) - r) < 0.01:
                continue
            inside = rect[0] < x < rect[2] and rect[1] < y < rect[3] and in_obstacle(circles, x, y)
            lines.append("obstacle %r %r %d" % (x, y, inside))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def plane_box(plane, margin):
    xs = [p[0] for p in plane.outer]
    ys = [p[1] for p in plane.outer]
    return (min(xs) - margin, min(ys) - margin, max(xs) + margin, max(ys) + margin)


def write_tests(out_dir):
    """NAME.map (a loadable map), NAME.path (its path chunk alone) and NAME.txt (what the
    plan holds, with reference answers) for: rooms0..rooms2 (random plans with holes),
    room (one room), bridge (three planes with portals and a one-way door), pairs and
    pairsreverse (pairing across planes 3 and 5 and within plane 4), props (prop layers),
    empty (no planes), outofsync, tiles and tilesslant (6144 x 6144 maps), cyclic (a query
    graph with a cycle), loop (neighbours in a circle), xnull (an X node without children),
    island (ground out of reach),
    damaged-NAME (chunks that are refused); and stripped.map (a stripped chunk in a
    stripped map), engine.map with engine.tok (a mesh for the path-finding library)."""
    os.makedirs(out_dir, exist_ok=True)

    def put(name, data, rect, plane=None, cases=(0, 0, 0), circles=(), seed=0):
        with open(os.path.join(out_dir, name + ".path"), "wb") as f:
            f.write(data)
        with open(os.path.join(out_dir, name + ".map"), "wb") as f:
            f.write(bloated_map(rect, data).to_bytes())
        if plane is not None:
            write_reference(os.path.join(out_dir, name + ".txt"), plane, rect, random.Random(seed), cases, circles)

    for i in range(3):
        plane = plan_rooms(100 + i)
        check_decomposition(plane)
        circles = TEST_CIRCLES if i == 0 else ()
        put("rooms%d" % i, PathData([plane], MAP_RECT, circles=circles).to_bytes(), MAP_RECT, plane,
            (3000, 600, 60), circles, seed=200 + i)
    room = plan_room()
    put("room", PathData([room], MAP_RECT).to_bytes(), MAP_RECT, room)
    bridge = plan_bridge()
    for p in bridge:
        check_decomposition(p)
    put("bridge", PathData(bridge, MAP_RECT, props=[0, 5, 5]).to_bytes(), MAP_RECT, bridge[0])
    for name, reverse in (("pairs", False), ("pairsreverse", True)):
        put(name, PathData(plan_pairs(reverse), MAP_RECT).to_bytes(), MAP_RECT)
    squares = [Plane(rect_polygon(10.0 * i, 0.0, 10.0 * i + 5, 5.0)) for i in range(5)]
    put("props", PathData(squares, MAP_RECT, props=[0, 7, 7, 9, 7]).to_bytes(), MAP_RECT)
    put("empty", PathData([], MAP_RECT, props=[]).to_bytes(), MAP_RECT)
    put("outofsync", PathData([room], MAP_RECT, out_of_sync=1).to_bytes(), MAP_RECT)
    tiles_rect = (-3072.0, -3072.0, 3072.0, 3072.0)
    rect_plane, slant_plane = plan_tiles()
    put("tiles", PathData([rect_plane], tiles_rect).to_bytes(), tiles_rect)
    put("tilesslant", PathData([slant_plane], tiles_rect).to_bytes(), tiles_rect)
    put("cyclic", cyclic_chunk(room, MAP_RECT), MAP_RECT)
    put("loop", loop_chunk(MAP_RECT), MAP_RECT)
    put("xnull", xnull_chunk(MAP_RECT), MAP_RECT)
    put("island", PathData([plan_island()], MAP_RECT).to_bytes(), MAP_RECT)
    engine = bloated_map(MAP_RECT, PathData([room], MAP_RECT).to_bytes())
    engine.add(mw.PATHENGINE, ENGINE_MESH)
    with open(os.path.join(out_dir, "engine.map"), "wb") as f:
        f.write(engine.to_bytes())
    with open(os.path.join(out_dir, "engine.tok"), "wb") as f:
        f.write(ENGINE_MESH)
    stripped = mw.MapFile(mw.CLIENT_CONTAINER, mw.STAGE_STRIP)
    stripped.add(mw.HEADER, mw.header())
    stripped.add(mw.PARAMS, mw.map_params(MAP_RECT, 3, (1, 2, 3, 4), "stripped"))
    stripped.add(mw.PATH, stripped_chunk([(0.0, 0.0), (100.0, 50.0)], 0x12345678))
    with open(os.path.join(out_dir, "stripped.map"), "wb") as f:
        f.write(stripped.to_bytes())
    base = {"planes": bridge, "rect": MAP_RECT, "props": [0, 5, 5], "circles": TEST_CIRCLES}
    for name, data in damaged_variants(base).items():
        put("damaged-" + name, data, MAP_RECT)


# ---------------------------------------------------------------------------
# The benchmark's plan
# ---------------------------------------------------------------------------

BENCH_RECT = (-12288.0, -12288.0, 12288.0, 12288.0)


def bench_plane():
    """A hall of 30 x 30 pillars, squares and slanted ones, every height used once."""
    rng = random.Random(4242)
    holes, used = [], set()
    for row in range(30):
        for col in range(30):
            cx, cy = -11000 + col * 760 + rng.randint(-100, 100), -11000 + row * 760 + rng.randint(-100, 100)
            while True:
                r = rng.randint(80, 200)
                if rng.random() < 0.5:
                    hole = square(cx, cy, r)
                else:
                    hole = diamond(cx, cy, r, r + 20, rng.randint(1, r // 2))
                if not {p[1] for p in hole} & used:
                    break
                cy += 1
            used |= {p[1] for p in hole}
            holes.append(hole)
    return Plane(rect_polygon(-12000.0, -12000.0, 12000.0, 12000.0), holes)


def write_bench(path):
    plane = bench_plane()
    data = PathData([plane], BENCH_RECT).to_bytes()
    with open(path, "wb") as f:
        f.write(bloated_map(BENCH_RECT, data).to_bytes())


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--bench":
        write_bench(sys.argv[2])
    elif len(sys.argv) == 2:
        write_tests(sys.argv[1])
    else:
        sys.exit(__doc__)
