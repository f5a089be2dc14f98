#!/usr/bin/env python3
"""Writes a seed corpus for url_fuzz from the URL conformance data: one file per input, with
its base (when it has one) on a first line of its own.

Usage: url_seeds.py OUT_DIR
"""
import json
import os
import sys

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "conformance", "data", "url")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = set()
    for t in json.load(open(os.path.join(DATA, "urltestdata.json"), encoding="utf-8")):
        if isinstance(t, dict):
            seeds.add(t["input"] if t["base"] is None else t["base"] + "\n" + t["input"])
    for name in ("toascii.json", "IdnaTestV2.json"):
        for t in json.load(open(os.path.join(DATA, name), encoding="utf-8")):
            if isinstance(t, dict):
                seeds.add("https://" + t["input"] + "/x")
    for i, seed in enumerate(sorted(seeds)):
        with open(os.path.join(out, "seed%05d" % i), "wb") as f:
            f.write(seed.encode("utf-8", "replace"))
    print(f"{len(seeds)} seeds in {out}")


if __name__ == "__main__":
    main()
