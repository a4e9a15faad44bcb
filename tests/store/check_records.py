#!/usr/bin/env python3
"""Reads a records file the way a user would, with Python's sqlite3.

  check_records.py dump FILE         the file's integrity, then every reading and
                                     every 10-minute mean, one JSON array a line
  check_records.py check-means FILE  sums up the readings anew, interval by
                                     interval, and compares means_10min with that
  check_records.py pages FILE        the bytes of pages in use, the readings, the
                                     oldest and the newest, the means
"""
import datetime
import json
import math
import sqlite3
import sys

INTERVAL_MS = 600_000


def connect(path):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    return db


def epoch_ms(text):
    moment = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ")
    moment = moment.replace(tzinfo=datetime.timezone.utc)
    return round(moment.timestamp() * 1000)


def dump(path):
    db = connect(path)
    print(json.dumps(["integrity", db.execute("PRAGMA integrity_check").fetchone()[0],
                      db.execute("PRAGMA journal_mode").fetchone()[0]]))
    for row in db.execute("SELECT time, station, raw, direction, status, raw2 FROM readings "
                          "ORDER BY time"):
        print(json.dumps(["reading", *row]))
    for row in db.execute("SELECT start, station, count, mean, sigma, arc_from, arc_to, "
                          "out_of_range, resultant FROM means_10min ORDER BY start, station"):
        print(json.dumps(["mean", *row]))


def arc_of(tenths):
    # The smallest arc holding every direction: the complement of the widest
    # gap between neighbours round the circle.
    points = sorted(set(tenths))
    gaps = [(points[0] + 3600 - points[-1], points[0], points[-1])]
    for before, after in zip(points, points[1:]):
        gaps.append((after - before, after, before))
    gap, start, end = max(gaps, key=lambda g: g[0])
    return start / 10, end / 10


def summary(raws):
    inside = [r for r in raws if r <= 3599]
    result = {"count": len(inside), "out_of_range": len(raws) - len(inside)}
    if inside:
        s = sum(math.sin(math.radians(r / 10)) for r in inside) / len(inside)
        c = sum(math.cos(math.radians(r / 10)) for r in inside) / len(inside)
        result["resultant"] = math.hypot(s, c)
        if math.hypot(s, c) > 1e-9:
            result["mean"] = math.degrees(math.atan2(s, c)) % 360
            e = math.sqrt(max(0.0, 1 - (s * s + c * c)))
            result["sigma"] = math.degrees(math.asin(min(1.0, e)) *
                                           (1 + (2 / math.sqrt(3) - 1) * e ** 3))
        result["arc"] = arc_of(inside)
    return result


def turn(a, b):
    return abs((a - b + 180) % 360 - 180)


def check_means(path):
    db = connect(path)
    groups = {}
    for time, station, raw in db.execute("SELECT time, station, raw FROM readings"):
        start = epoch_ms(time) // INTERVAL_MS * INTERVAL_MS
        groups.setdefault((start, station), []).append(raw)
    written = {}
    for row in db.execute("SELECT start, station, count, mean, sigma, arc_from, arc_to, "
                          "out_of_range, resultant FROM means_10min"):
        written[(epoch_ms(row[0]), row[1])] = row
    problems = []
    checked = 0
    for key, raws in sorted(groups.items()):
        if key not in written:
            continue
        row = written[key]
        want = summary(raws)
        checked += 1
        start_text = row[0]
        if datetime.datetime.strptime(start_text, "%Y-%m-%dT%H:%M:%S.%fZ").minute % 10 or \
                not start_text.endswith(":00.000Z"):
            problems.append(f"{start_text} is not on the tens")
        if row[2] != want["count"] or row[7] != want["out_of_range"]:
            problems.append(f"{key}: counts {row[2]}/{row[7]}, want {want['count']}/"
                            f"{want['out_of_range']}")
        if ("mean" in want) != (row[3] is not None):
            problems.append(f"{key}: mean {row[3]}, want {want.get('mean')}")
        # Python's float sums leave some 1e-6 of a degree in the σθ of equal
        # directions (the square root of a rounding error).
        elif "mean" in want and (turn(row[3], want["mean"]) > 1e-6 or
                                 abs(row[4] - want["sigma"]) > 1e-5):
            problems.append(f"{key}: mean {row[3]} sigma {row[4]}, want {want['mean']} "
                            f"{want['sigma']}")
        if "resultant" in want and abs(row[8] - want["resultant"]) > 1e-9:
            problems.append(f"{key}: resultant {row[8]}, want {want['resultant']}")
        if "arc" in want and (abs(row[5] - want["arc"][0]) > 1e-9 or
                              abs(row[6] - want["arc"][1]) > 1e-9):
            problems.append(f"{key}: arc {row[5]}..{row[6]}, want {want['arc']}")
    print(json.dumps({"checked": checked, "written": len(written), "problems": problems}))


def pages(path):
    db = connect(path)
    used = db.execute("SELECT (page_count - freelist_count) * page_size FROM pragma_page_count(), "
                      "pragma_freelist_count(), pragma_page_size()").fetchone()[0]
    count, oldest, newest = db.execute("SELECT count(*), min(time), max(time) FROM readings").fetchone()
    means = db.execute("SELECT count(*) FROM means_10min").fetchone()[0]
    print(json.dumps({"used": used, "readings": count, "oldest": oldest, "newest": newest,
                      "means": means}))


if __name__ == "__main__":
    {"dump": dump, "check-means": check_means, "pages": pages}[sys.argv[1]](sys.argv[2])
