#!/usr/bin/env python3
"""Writes data/Monster.json, data/units.json and data/levels.json from a few balance knobs.

Unit levels double in hit points and damage, so a merged unit is worth the two it came from;
stage armies grow by a slope of basic units per stage (another from LATE_FROM on), boss stages
every tenth, each with its own escort (ESCORTS, ESCORT_RANGE) and lighter stage before it
(PRE_BOSSES). data/README.md gives the shipped command line and why.
"""
import json, os, sys

# MA_DATA_OUT writes a candidate elsewhere (for the simulator's --tuning) instead of data/.
OUT = os.environ.get("MA_DATA_OUT") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
# Percent of the previous stage's hit points and damage that the boss takes ("BossDame").
BOSS_DAME = int(os.environ.get("BOSS_DAME", "120"))

def monster():
    rows = []
    for n in range(1, 12):
        rows.append({"id": f"m{n}", "hp": 100 * 2 ** (n - 1), "dame": 12 * 2 ** (n - 1), "fire_rate": 1.0})
    for n in range(1, 12):
        rows.append({"id": f"s{n}", "hp": 60 * 2 ** (n - 1), "dame": 14 * 2 ** (n - 1), "fire_rate": 0.9})
    rows.append({"id": "b15", "hp": 60000, "dame": 5000, "fire_rate": 0.8})
    rows.append({"id": "b20", "hp": 40000, "dame": 6000, "fire_rate": 0.7})
    rows.append({"id": "boss", "hp": 0, "dame": BOSS_DAME, "fire_rate": 0})
    return {"monster": rows}

# Trail colours of the range family, warm to cold as the level rises.
TRAILS = ["FFD60A", "FF9F0A", "FF6B35", "FF375F", "BF5AF2", "5E5CE6", "0A84FF", "64D2FF",
          "30D158", "FFFFFF", "FFE066"]

# Display names of the unit levels, shown wherever a unit is named (cards, the new-unit popup).
NAMES = {"m1": "Blobby", "m2": "Sprout", "m3": "Hornbud", "m4": "Clawpaw", "m5": "Grouch",
         "m6": "Spinehog", "m7": "Brute", "m8": "Flame Maw", "m9": "Red Fang", "m10": "Doom Jaw",
         "m11": "Gold Titan", "s1": "Archer", "s2": "Scout", "s3": "Ranger", "s4": "Marksman",
         "s5": "Bow Knight", "s6": "Apprentice", "s7": "Sorcerer", "s8": "Archmage",
         "s9": "Sun Priest", "s10": "Paladin", "s11": "Star King", "b15": "Stone Ogre",
         "b20": "Storm Witch"}

def units():
    us = []
    for n in range(1, 12):
        us.append({"id": f"m{n}", "name": NAMES[f"m{n}"], "type": 0, "range": 1.25 + 0.03 * n, "speed": 2.4, "clip": 1.0,
                   "hit": 0.45, "radius": 0.42 + 0.01 * n})
    for n in range(1, 12):
        orb = n % 3 == 0
        us.append({"id": f"s{n}", "name": NAMES[f"s{n}"], "type": 1, "range": 9.0, "speed": 2.0, "clip": 1.25, "hit": 0.75,
                   "orbcaster": orb, "charge": 0.25, "trail_start": TRAILS[n - 1],
                   "trail_end": TRAILS[n - 1] + "00", "radius": 0.4, "projectile_speed": 9.0 if not orb else 7.0,
                   "arrow": not orb})
    us.append({"id": "b15", "name": NAMES["b15"], "type": 0, "range": 1.8, "speed": 2.0, "clip": 1.25, "hit": 0.625, "radius": 0.6})
    us.append({"id": "b20", "name": NAMES["b20"], "type": 1, "range": 10.0, "speed": 1.8, "clip": 1.5, "hit": 0.75, "radius": 0.6,
               "trail_start": "FF2D55", "trail_end": "FF2D5500", "projectile_speed": 8.0, "arrow": False,
               "orbcaster": True, "charge": 0.3})
    heroes = [
        {"id": "hero0", "type": 1, "range": 10, "speed": 0, "clip": 1.0, "hit": 0.5, "hp": 300, "fire_rate": 2.0,
         "trail_start": "FFFFFF", "trail_end": "FFFFFF00", "projectile_speed": 10, "arrow": True,
         "percentage": [0.0, 0.4], "radius": 0.5},
        {"id": "hero1", "type": 1, "range": 10, "speed": 0, "clip": 1.0, "hit": 0.5, "hp": 300, "fire_rate": 2.0,
         "trail_start": "FF9F0A", "trail_end": "FF9F0A00", "projectile_speed": 10, "arrow": False,
         "percentage": [0.4, 0.7], "radius": 0.5},
        {"id": "hero2", "type": 1, "range": 10, "speed": 0, "clip": 1.0, "hit": 0.5, "hp": 300, "fire_rate": 2.0,
         "trail_start": "30D158", "trail_end": "30D15800", "projectile_speed": 10, "arrow": False,
         "percentage": [0.7, 1.01], "radius": 0.5},
    ]
    return {"units": us, "heroes": heroes}

# Enemy cells: the front row (row 2) faces the player; melee stand in front, range behind.
FRONT = [12, 11, 13, 10, 14, 7, 6, 8, 5, 9]
BACK = [2, 1, 3, 0, 4, 7, 6, 8, 5, 9, 12, 11, 13, 10, 14]

def decompose(value):
    """Units (level, count) whose values 2**(level-1) sum to `value`, at most 8 of a family."""
    out = []
    level = 1
    while value > 0:
        if value & 1:
            out.append(level)
        value >>= 1
        level += 1
    return out

def army(value, range_share):
    rng = max(0, int(round(value * range_share)))
    mel = max(1, value - rng)
    units = [("m", l) for l in decompose(mel)] + [("s", l) for l in decompose(rng)]
    return units

def place(units, boss=False):
    cells, used = [], set()
    mel = sorted([u for u in units if u[0] == "m"], key=lambda u: -u[1])
    rng = sorted([u for u in units if u[0] == "s"], key=lambda u: -u[1])
    out = []
    if boss:
        out.append({"pos": 7, "id": "boss"})
        used.add(7)
    for fam, order in (("m", FRONT), ("s", BACK)):
        for u in (mel if fam == "m" else rng):
            for c in order:
                if c not in used:
                    used.add(c)
                    out.append({"pos": c, "id": f"{u[0]}{u[1]}"})
                    break
    return out

# From LATE_FROM on the armies grow by LATE_SLOPE units a stage instead of the main slope:
# there a defeat keeps only a fifth of the stage's coins, so the curve leaves the board ahead.
LATE_FROM = int(os.environ.get("LATE_FROM", "1000"))
LATE_SLOPE = os.environ.get("LATE_SLOPE")

def value_of(k, knobs):
    """Enemy army value of stage number k (1-based) in basic-unit values."""
    base, slope, accel = knobs
    late = max(0, k - LATE_FROM) if LATE_SLOPE is not None else 0
    v = base + slope * (k - 3 - late) + accel * (k - 3) ** 2
    if late:
        v += float(LATE_SLOPE) * late
    return int(round(v))

PRE_BOSS = float(os.environ.get("PRE_BOSS", "0.6"))
# The boss's escort, as a share of the stage's value (regular units beside the boss).
ESCORT = float(os.environ.get("ESCORT", "0.1"))

def per_boss(name, default):
    """A knob for each boss stage (10, 20, ... 60) from "a,b,c,..." in the environment; the
    last value holds for later bosses, and without the variable every boss takes `default`."""
    text = os.environ.get(name, "")
    values = [float(x) for x in text.split(",") if x.strip()] or [default]
    return lambda k: values[min(k // 10 - 1, len(values) - 1)]

# Per boss: the stage before it (its strength) and its escort.
PRE_BOSSES = per_boss("PRE_BOSSES", PRE_BOSS)
ESCORTS = per_boss("ESCORTS", ESCORT)
# Per boss: the share of range units in its escort.
ESCORT_RANGE = per_boss("ESCORT_RANGE", 0.5)

def levels(knobs):
    stages = []
    # The two lesson stages: the lone free melee unit loses, melee plus range wins; the merged
    # melee unit with the range unit wins the second.
    stages.append({"stage": 1, "enemys": [{"pos": 12, "id": "m1"}, {"pos": 2, "id": "s1"}]})
    stages.append({"stage": 2, "enemys": [{"pos": 12, "id": "m1"}, {"pos": 11, "id": "m1"}, {"pos": 2, "id": "s1"}]})
    for k in range(3, 61):
        v = value_of(k, knobs)
        share = [0.3, 0.4, 0.5, 0.35][k % 4]
        if k % 10 == 0:
            escorts = army(max(1, int(v * ESCORTS(k))), ESCORT_RANGE(k))
            stages.append({"stage": k, "enemys": place(escorts, boss=True)})
        elif k % 10 == 9:
            # A lighter stage before each boss: the boss takes its strength from it.
            stages.append({"stage": k, "enemys": place(army(max(2, int(v * PRE_BOSSES(k + 1))), share))})
        else:
            stages.append({"stage": k, "enemys": place(army(v, share))})
    return {"level": stages}

def keep_other_fields(name, data):
    """Fields of units.json this script does not make (display names, art) stay as they are."""
    path = os.path.join(OUT, name)
    if name != "units.json" or not os.path.exists(path):
        return data
    with open(path) as f:
        old = json.load(f)
    for key in ("units", "heroes"):
        by_id = {u.get("id"): u for u in old.get(key, [])}
        merged = []
        for u in data[key]:
            m = dict(by_id.get(u["id"], {}))
            m.update(u)
            merged.append(m)
        data[key] = merged
    return data

def main():
    knobs = tuple(float(x) for x in sys.argv[1:4]) if len(sys.argv) >= 4 else (3.0, 1.0, 0.0)
    os.makedirs(OUT, exist_ok=True)
    for name, data in (("Monster.json", monster()), ("units.json", units()), ("levels.json", levels(knobs))):
        data = keep_other_fields(name, data)
        with open(os.path.join(OUT, name), "w") as f:
            json.dump(data, f, indent=1)
            f.write("\n")

if __name__ == "__main__":
    main()
