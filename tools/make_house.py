#!/usr/bin/env python3
"""Builds the house prefab (content/prefabs/house.json) from its description (content/house/house.json).

    python3 tools/make_house.py            writes the prefab
    python3 tools/make_house.py --check    exits 1 when the committed prefab is not what the description gives
    python3 tools/make_house.py --source F checks another description (and compares its output with the prefab)

Standard library only. The description's format is in content/house/README.md. Every piece is a box
object whose scale is its size, so its BoxCollider keeps the default unit size.
"""
import json
import math
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SOURCE = os.path.join(ROOT, "content", "house", "house.json")
TARGET = os.path.join(ROOT, "content", "prefabs", "house.json")
DOOR_ANIM = "anims/door.anim.json"
DOOR_OUT_ANIM = "anims/door_out.anim.json"  # the same swing the other way, away from the house's centre
DOOR_OPEN_ANIM = "anims/door_open.anim.json"  # these two start open
DOOR_OUT_OPEN_ANIM = "anims/door_out_open.anim.json"
DOOR_GAP = 0.02      # clearance around a door leaf, metres
DOOR_LEAF = 0.06     # leaf thickness
GLASS = 0.02         # window pane thickness
BOARDS = 0.08        # window blocker thickness


class DescriptionError(Exception):
    pass


def num(v):
    v = round(float(v), 4)
    return 0.0 if v == 0 else v


def vec(*xs):
    return [num(x) for x in xs]


def box(name, centre, size, color, collider=True, rotation=None):
    o = {"name": name, "position": vec(*centre)}
    if rotation:
        o["rotation"] = vec(*rotation)
    o["scale"] = vec(*size)
    comps = [{"type": "MeshRenderer", "shape": "box", "color": color}]
    if collider:
        comps.append({"type": "BoxCollider"})
    o["components"] = comps
    return o


class House:
    def __init__(self, d):
        self.d = d
        self.height = float(d.get("wallHeight", 3.0))
        self.t = float(d.get("wallThickness", 0.2))
        self.slab = float(d.get("slab", 0.2))
        self.materials = d.get("materials", {})
        self.names = set()
        rooms = d.get("rooms", [])
        if not rooms:
            raise DescriptionError("the house has no rooms")
        xs = [r["rect"][0] for r in rooms] + [r["rect"][2] for r in rooms]
        zs = [r["rect"][1] for r in rooms] + [r["rect"][3] for r in rooms]
        self.bounds = (min(xs), min(zs), max(xs), max(zs))
        self.centre = ((self.bounds[0] + self.bounds[2]) / 2, (self.bounds[1] + self.bounds[3]) / 2)

    def material(self, name, where):
        if name not in self.materials:
            raise DescriptionError(f"{where}: no material named \"{name}\"")
        c = self.materials[name]
        if len(c) not in (3, 4):
            raise DescriptionError(f"material \"{name}\": expected [r, g, b] or [r, g, b, a]")
        return [num(x) for x in c]

    def unique(self, name, where):
        if not name or "/" in name or "#" in name:
            raise DescriptionError(f"{where}: a name is required, without '/' or '#'")
        if name in self.names:
            raise DescriptionError(f"{where}: the name \"{name}\" is used twice")
        self.names.add(name)
        return name

    @staticmethod
    def rect(r, where):
        x0, z0, x1, z1 = (float(v) for v in r)
        if x1 <= x0 or z1 <= z0:
            raise DescriptionError(f"{where}: rect [x0, z0, x1, z1] needs x1 > x0 and z1 > z0")
        return x0, z0, x1, z1

    def floors(self):
        out = []
        for r in self.d["rooms"]:
            where = f"room \"{r.get('name')}\""
            name = self.unique(r.get("name"), where)
            x0, z0, x1, z1 = self.rect(r["rect"], where)
            y = float(r.get("floor", 0))
            out.append(box(name, ((x0 + x1) / 2, y - self.slab / 2, (z0 + z1) / 2), (x1 - x0, self.slab, z1 - z0),
                           self.material(r.get("material", "concrete"), where)))
        return out

    def roof(self):
        roof = self.d.get("roof")
        if not roof:
            return []
        x0, z0, x1, z1 = self.bounds
        m = self.t / 2
        y = float(roof.get("height", self.height))
        return [box(self.unique("Roof", "roof"), ((x0 + x1) / 2, y + self.slab / 2, (z0 + z1) / 2),
                    (x1 - x0 + 2 * m, self.slab, z1 - z0 + 2 * m), self.material(roof.get("material", "concrete"), "roof"))]

    def yard(self):
        margin = float(self.d.get("yard", 0))
        if margin <= 0:
            return []
        x0, z0, x1, z1 = self.bounds
        m = self.t / 2
        x0, z0, x1, z1 = x0 - m, z0 - m, x1 + m, z1 + m
        color = self.material("grass", "yard")
        pieces = [("YardFront", x0 - margin, z0 - margin, x1 + margin, z0), ("YardBack", x0 - margin, z1, x1 + margin, z1 + margin),
                  ("YardLeft", x0 - margin, z0, x0, z1), ("YardRight", x1, z0, x1 + margin, z1)]
        return [box(self.unique(n, "yard"), ((a + c) / 2, -self.slab / 2, (b + e) / 2), (c - a, self.slab, e - b), color)
                for n, a, b, c, e in pieces]

    def walls(self):
        walls, doors, windows = [], [], []
        for w in self.d.get("walls", []):
            where = f"wall \"{w.get('name')}\""
            name = self.unique(w.get("name"), where)
            (ax, az), (bx, bz) = w["from"], w["to"]
            if ax != bx and az != bz:
                raise DescriptionError(f"{where}: walls run along x or along z")
            length = math.hypot(bx - ax, bz - az)
            if length <= 0:
                raise DescriptionError(f"{where}: from and to are the same point")
            ux, uz = (bx - ax) / length, (bz - az) / length
            yaw = math.degrees(math.atan2(-uz, ux))   # turns local +x onto the wall's direction
            base = float(w.get("floor", 0))
            height = float(w.get("height", self.height))
            color = self.material(w.get("material", "plaster"), where)
            # The side facing the house's centre, as a sign along the wall's local +z.
            nx, nz = -uz, ux
            inside = 1.0 if (self.centre[0] - ax) * nx + (self.centre[1] - az) * nz >= 0 else -1.0

            def at(s, y, off=0.0):
                return (ax + ux * s + nx * off, y, az + uz * s + nz * off)

            def piece(label, s0, s1, y0, y1):
                size = (s1 - s0, y1 - y0, self.t)
                return box(f"{name}_{label}", at((s0 + s1) / 2, (y0 + y1) / 2), size, color, rotation=(0, yaw, 0))

            openings = sorted(w.get("openings", []), key=lambda o: float(o["at"]))
            cursor, parts = 0.0, []
            for i, o in enumerate(openings):
                owhere = f"{where}, opening {i}"
                kind = o.get("kind")
                if kind not in ("door", "window", "arch"):
                    raise DescriptionError(f"{owhere}: kind must be door, window or arch")
                half = float(o["width"]) / 2
                s0, s1 = float(o["at"]) - half, float(o["at"]) + half
                sill = float(o.get("sill", 0)) if kind == "window" else 0.0
                top = sill + float(o["height"])
                if s0 < cursor - 1e-6 or s1 > length + 1e-6:
                    raise DescriptionError(f"{owhere}: overlaps another opening or the wall's end")
                if top > height + 1e-6:
                    raise DescriptionError(f"{owhere}: taller than the wall")
                if s0 > cursor:
                    parts.append(piece(f"{len(parts)}", cursor, s0, base, base + height))
                if sill > 0:
                    parts.append(piece(f"{len(parts)}", s0, s1, base, base + sill))
                if top < height - 1e-6:
                    parts.append(piece(f"{len(parts)}", s0, s1, base + top, base + height))
                cursor = s1
                if kind == "door":
                    # The hinge side is picked so that the leaf's local +z faces the inside, where it opens to.
                    hinge, door_yaw = (at(s0, base), yaw) if inside > 0 else (at(s1, base), yaw + 180)
                    doors.append(self.door(o, owhere, hinge, door_yaw, s1 - s0, top))
                elif kind == "window":
                    windows.append(self.window(o, owhere, at((s0 + s1) / 2, base + sill + (top - sill) / 2), yaw, s1 - s0,
                                               top - sill, inside))
            if cursor < length:
                parts.append(piece(f"{len(parts)}", cursor, length, base, base + height))
            walls.append({"name": name, "children": parts})
        return walls, doors, windows

    def door(self, o, where, hinge, yaw, width, height):
        name = self.unique(o.get("name"), where)
        color = self.material(o.get("material", "door"), where)
        w, h = width - 2 * DOOR_GAP, height - DOOR_GAP
        leaf = box("Leaf", (width / 2, h / 2, 0), (w, h, DOOR_LEAF), color)
        leaf["components"].append({"type": "NavObstacle"})  # agents meet the leaf where it stands, as the player does
        knob = box("Knob", (width - 0.12, 1.0, 0.06), (0.05, 0.05, 0.05), [0.85, 0.75, 0.3], collider=False)
        swing = o.get("swing", "in")
        if swing not in ("in", "out"):
            raise DescriptionError(f"{where}: swing must be in or out")
        opened = bool(o.get("open"))
        anim = {("in", False): DOOR_ANIM, ("out", False): DOOR_OUT_ANIM,
                ("in", True): DOOR_OPEN_ANIM, ("out", True): DOOR_OUT_OPEN_ANIM}[(swing, opened)]
        comps = [{"type": "Animator", "controller": anim}]
        if "indicator" in o:
            comps.append({"type": "TargetIndicator", "color": self.material(o["indicator"], where)})
        hinge_part = {"name": "Hinge", "children": [leaf, knob]}
        if opened:
            hinge_part["rotation"] = vec(0, -90 if swing == "in" else 90, 0)
        door = {"name": name, "position": vec(*hinge), "rotation": vec(0, yaw, 0), "components": comps,
                "children": [hinge_part]}
        return door

    def window(self, o, where, centre, yaw, width, height, inside):
        name = self.unique(o.get("name"), where)
        pane = box("Glass", (0, 0, 0), (width, height, GLASS), self.material("glass", where))
        win = {"name": name, "position": vec(*centre), "rotation": vec(0, yaw, 0), "children": [pane]}
        blocker = o.get("blocker")
        if blocker:
            self.unique(blocker, where)
            win["children"].append(box(blocker, (0, 0, inside * (self.t / 2 + BOARDS / 2 + 0.01)),
                                       (width + 0.2, height + 0.2, BOARDS), self.material("boards", where)))
        return win

    def ramps(self):
        out = []
        for r in self.d.get("ramps", []):
            where = f"ramp \"{r.get('name')}\""
            name = self.unique(r.get("name"), where)
            x0, z0, x1, z1 = self.rect(r["rect"], where)
            high, low = float(r["high"]), float(r["low"])
            down = r.get("down")
            yaws = {"+z": 0.0, "+x": 90.0, "-z": 180.0, "-x": -90.0}
            if down not in yaws:
                raise DescriptionError(f"{where}: down must be one of +x, -x, +z, -z")
            run = (z1 - z0) if down in ("+z", "-z") else (x1 - x0)
            width = (x1 - x0) if down in ("+z", "-z") else (z1 - z0)
            drop = high - low
            if drop <= 0:
                raise DescriptionError(f"{where}: high must be above low")
            pitch = math.atan2(drop, run)
            yaw = math.radians(yaws[down])
            # The slab's top face passes through the rectangle's centre at mid height.
            up = (math.sin(yaw) * math.sin(pitch), math.cos(pitch), math.cos(yaw) * math.sin(pitch))
            c = ((x0 + x1) / 2, (high + low) / 2, (z0 + z1) / 2)
            centre = tuple(c[i] - up[i] * self.slab / 2 for i in range(3))
            out.append(box(name, centre, (width, self.slab, math.hypot(run, drop)),
                           self.material(r.get("material", "concrete"), where),
                           rotation=(math.degrees(pitch), yaws[down], 0)))
        return out

    def lights(self):
        out = []
        for l in self.d.get("lights", []):
            where = f"light \"{l.get('name')}\""
            name = self.unique(l.get("name"), where)
            kind = l.get("type", "point")
            comp = {"type": "Light", "lightType": kind, "color": [num(x) for x in l.get("color", [1, 1, 1])],
                    "intensity": num(l.get("intensity", 1))}
            o = {"name": name}
            if kind == "point":
                o["position"] = vec(*l["at"])
                comp["range"] = num(l.get("range", 10))
            else:
                o["rotation"] = vec(*l.get("rotation", [50, 30, 0]))
            o["components"] = [comp]
            out.append(o)
        return out

    def props(self):
        out = []
        for p in self.d.get("props", []):
            where = f"prop \"{p.get('name')}\""
            name = self.unique(p.get("name"), where)
            if not os.path.isfile(os.path.join(ROOT, "content", p["prefab"])):
                raise DescriptionError(f"{where}: no prefab file content/{p['prefab']}")
            o = {"prefab": p["prefab"], "name": name, "position": vec(*p["at"])}
            if p.get("yaw"):
                o["rotation"] = vec(0, p["yaw"], 0)
            out.append(o)
        return out

    def build(self):
        floors = self.floors() + self.roof()
        walls, doors, windows = self.walls()
        groups = [
            {"name": "Floors", "components": [{"type": "NavStatic"}], "children": floors},
            {"name": "Walls", "components": [{"type": "NavStatic"}], "children": walls},
            {"name": "Ramps", "components": [{"type": "NavStatic"}], "children": self.ramps()},
            {"name": "Yard", "components": [{"type": "NavStatic"}], "children": self.yard()},
            {"name": "Doors", "children": doors},
            {"name": "Windows", "children": windows},
            {"name": "Lights", "children": self.lights()},
            # Props stand where they are; a part of one that moves (the fridge's door) carries its own NavObstacle.
            {"name": "Props", "components": [{"type": "NavStatic"}], "children": self.props()},
        ]
        return {"name": self.d.get("name", "House"), "children": [g for g in groups if g["children"]]}


def dump(value, indent=0):
    """JSON with every part that fits on one line on one line, so a diff of the prefab stays readable."""
    pad = "  " * indent
    flat = json.dumps(value, separators=(", ", ": "))
    if len(flat) + 2 * indent <= 110:
        return flat
    if isinstance(value, dict):
        items = [f"{pad}  {json.dumps(k)}: {dump(v, indent + 1)}" for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list):
        return "[\n" + ",\n".join(f"{pad}  {dump(v, indent + 1)}" for v in value) + "\n" + pad + "]"
    return json.dumps(value)


def generate(source=SOURCE):
    with open(source, encoding="utf-8") as f:
        return dump(House(json.load(f)).build()) + "\n"


def main(argv):
    source = SOURCE
    if "--source" in argv:  # another description, for testing the generator's checks
        source = argv[argv.index("--source") + 1]
    try:
        text = generate(source)
    except (DescriptionError, KeyError, ValueError, TypeError) as e:
        print(f"make_house: {os.path.relpath(source, ROOT)}: {e}", file=sys.stderr)
        return 1
    if "--check" in argv or source != SOURCE:
        try:
            with open(TARGET, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            print("make_house: content/prefabs/house.json is not what content/house/house.json gives; "
                  "run python3 tools/make_house.py", file=sys.stderr)
            return 1
        return 0
    with open(TARGET, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
