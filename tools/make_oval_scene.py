#!/usr/bin/env python3
"""Writes the example scene file examples/oval/oval.json: a small oval track.

Eight sectors follow an ellipse; each is a strip of 3 x 2 quads, every quad two triangles whose
shared diagonal is the one hidden edge of each. Every face is in smoothing group 32; a few also
carry face-attribute groups (1..22) and two quads carry the animated-texture groups 23 and 24.
One multi/sub-object material with three standard submaterials textures the track. Sixteen
car-position boxes (eight NORMAL, eight REVERSE) stand on the start grid, and eight checkpoint
quads ("NORMAL 0".."REVERSE 3") span the road. Images, the animated-textures file and the
templates named here are made at build time by make_example_data.

Run: python3 tools/make_oval_scene.py > examples/oval/oval.json
"""
import json
import math
import sys

A, B = 80.0, 45.0          # half axes of the centre line
SECTORS = 8
ROWS = 4                   # rows of vertices along a sector (3 quads)
OFFSETS = [-6.0, 0.0, 6.0]  # across the road, towards the inside of the oval


def r(x):
    """Rounds for a readable file; -0.0 becomes 0."""
    v = round(x, 3)
    return 0 if v == 0 else v


def centre(t):
    return (A * math.cos(t), B * math.sin(t))


def tangent(t):
    dx, dy = -A * math.sin(t), B * math.cos(t)
    n = math.hypot(dx, dy)
    return (dx / n, dy / n)


def inward(t):
    tx, ty = tangent(t)
    return (-ty, tx)


def transform(pos, forward):
    """Object to world: local +y along `forward`, local +z up, then moved to `pos`."""
    fx, fy = forward
    return [[r(fy), r(-fx), 0], [r(fx), r(fy), 0], [0, 0, 1], [r(pos[0]), r(pos[1]), r(pos[2])]]


# Extra smoothing groups of some quads: (sector, along, across) -> groups besides 32.
EXTRA_GROUPS = {
    (0, 0, 0): [23],          # start banner: animated texture 23
    (4, 1, 0): [24],          # animated texture 24
    (1, 0, 0): [3, 15],       # face attributes
    (2, 1, 1): [9, 12],
    (5, 2, 0): [1, 20],
    (6, 0, 1): [8, 13, 14],
}


def material_id(sector, across):
    if across == 1 and sector in (0, 4):
        return 2  # kerb on the inside of the two tight bends
    if across == 0 and sector in (2, 6):
        return 1  # grass verge
    return 0      # asphalt


VISIBILITY = {
    1: "ALL",
    2: "Sector01 Sector03 Sector08",
    3: "Sector02 Sector04",
    4: "ALL",
    5: "DECOR",
    6: "Sector05 Sector07",
    7: "Sector06 Sector08 Sector01",
    8: "ALL",
}


def sector_node(k):
    t0 = 2 * math.pi * k / SECTORS
    t1 = 2 * math.pi * (k + 1) / SECTORS
    world = []
    for i in range(ROWS):
        t = t0 + (t1 - t0) * i / (ROWS - 1)
        (cx, cy), (nx, ny) = centre(t), inward(t)
        for off in OFFSETS:
            world.append((cx + nx * off, cy + ny * off, 0.0))
    mid = [round(sum(p[c] for p in world) / len(world), 3) for c in range(3)]
    verts = [[r(p[0] - mid[0]), r(p[1] - mid[1]), r(p[2] - mid[2])] for p in world]
    cols = len(OFFSETS)
    faces, tverts = [], []
    for i in range(ROWS):
        for j in range(cols):
            tverts.append([r(j / (cols - 1)), r(i / (ROWS - 1))])
    for i in range(ROWS - 1):
        for j in range(cols - 1):
            v00, v10 = i * cols + j, (i + 1) * cols + j
            v11, v01 = (i + 1) * cols + j + 1, i * cols + j + 1
            groups = [32] + EXTRA_GROUPS.get((k, i, j), [])
            mat = material_id(k, j)
            # Both halves of the quad: the diagonal v11-v00 is the hidden edge of each.
            for tri in ([v00, v10, v11], [v11, v01, v00]):
                faces.append({"vertices": tri, "smoothing": groups, "edges": [1, 1, 0], "materialId": mat})
    # Luminosity as vertex weights: darker towards the inside, a little per sector.
    weights = [255 - 40 * (n % cols) - 5 * k for n in range(len(verts))]
    return {
        "name": "Sector%02d" % (k + 1),
        "object": "mesh",
        "material": "Track",
        "userProps": VISIBILITY[k + 1],
        "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [r(mid[0]), r(mid[1]), r(mid[2])]],
        "mesh": {
            "vertices": verts,
            "faces": faces,
            "textureVertices": tverts,
            "textureFaces": [f["vertices"] for f in faces],
            "weights": weights,
        },
    }


def car_box():
    x, y, h = 1.0, 2.0, 1.2
    verts = [[-x, -y, 0], [x, -y, 0], [-x, y, 0], [x, y, 0],
             [-x, -y, h], [x, -y, h], [-x, y, h], [x, y, h]]
    # Face 0 is the front (+y), the direction the car faces; vertices 0 and 7 are opposite
    # corners, so their midpoint is the box's centre.
    tris = [[3, 2, 6], [6, 7, 3], [0, 1, 5], [5, 4, 0], [4, 5, 7], [7, 6, 4],
            [0, 2, 3], [3, 1, 0], [1, 3, 7], [7, 5, 1], [2, 0, 4], [4, 6, 2]]
    return {"vertices": verts, "faces": [{"vertices": f, "smoothing": [1]} for f in tris]}


def car_nodes():
    nodes = []
    for mode, letter, sign in (("NORMAL", "N", -1), ("REVERSE", "R", 1)):
        for n in range(8):
            row, side = n // 2, (1 if n % 2 else -1)
            t = sign * (0.06 + 0.12 * row)
            (cx, cy), (nx, ny) = centre(t), inward(t)
            tx, ty = tangent(t)
            forward = (tx, ty) if mode == "NORMAL" else (-tx, -ty)
            pos = (cx + nx * 2.5 * side, cy + ny * 2.5 * side, 0.0)
            nodes.append({"name": "Car%s%d" % (letter, n + 1), "object": "mesh", "userProps": mode,
                          "transform": transform(pos, forward), "mesh": car_box()})
    return nodes


def checkpoint_nodes():
    w, h = 8.0, 5.0
    quad = {"vertices": [[w, 0, 0], [-w, 0, 0], [-w, 0, h], [w, 0, h]],
            # Face 0 faces local +y, the driving direction.
            "faces": [{"vertices": [0, 1, 2]}, {"vertices": [2, 3, 0]}]}
    nodes = []
    for mode, letter, sign in (("NORMAL", "N", 1), ("REVERSE", "R", -1)):
        for number in range(4):
            t = sign * number * math.pi / 2
            (cx, cy), (tx, ty) = centre(t), tangent(t)
            forward = (tx, ty) if mode == "NORMAL" else (-tx, -ty)
            nodes.append({"name": "CP_%s%d" % (letter, number), "object": "mesh",
                          "userProps": "%s %d" % (mode, number),
                          "transform": transform((cx, cy, 0.0), forward), "mesh": quad})
    return nodes


def scene():
    sectors = [sector_node(k) for k in range(SECTORS)]
    cars = car_nodes()
    cps = checkpoint_nodes()
    others = [
        {"name": "Sun", "object": "light", "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 200]]},
        {"name": "Camera01", "object": "camera", "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, -150, 60]]},
    ]
    return {
        "materials": [
            {"name": "Track", "type": "multi", "submaterials": ["Asphalt", "Grass", "Kerb"]},
            {"name": "Asphalt", "type": "standard", "diffuse": {"type": "bitmap", "path": "oval_asphalt.tga"}},
            {"name": "Grass", "type": "standard", "diffuse": {"type": "bitmap", "path": "oval_grass.tga"}},
            {"name": "Kerb", "type": "standard", "diffuse": {"type": "bitmap", "path": "oval_kerb.tga"}},
        ],
        "nodes": sectors + cars + cps + others,
        "export": {
            "output": "oval.zet",
            "sectors": [n["name"] for n in sectors],
            "carPositions": [n["name"] for n in cars],
            "checkpoints": [n["name"] for n in cps],
            "background": "oval_background.tga",
            "sky": "oval_sky.tga",
            "lensFlare": "oval_flare.tga",
            "animatedTexturesFile": "oval.ita",
            "animatedTextures": True,
            "quadOptimization": True,
            "checkpointsEnabled": True,
        },
    }


def dump(v, indent=0):
    """JSON with short lists of plain values on one line."""
    pad = "  " * indent
    if isinstance(v, dict):
        items = ['%s  %s: %s' % (pad, json.dumps(k), dump(x, indent + 1)) for k, x in v.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(v, list):
        flat = json.dumps(v)
        if not any(isinstance(x, dict) for x in v) and (len(flat) <= 90 or not any(isinstance(x, list) for x in v)):
            return flat
        if all(isinstance(x, dict) and len(json.dumps(x)) <= 100 for x in v) or all(isinstance(x, list) for x in v):
            return "[\n" + ",\n".join(pad + "  " + json.dumps(x) for x in v) + "\n" + pad + "]"
        return "[\n" + ",\n".join(pad + "  " + dump(x, indent + 1) for x in v) + "\n" + pad + "]"
    return json.dumps(v)


if __name__ == "__main__":
    sys.stdout.write(dump(scene()) + "\n")
