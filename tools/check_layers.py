#!/usr/bin/env python3
"""Checks that every #include "..." in the C++ core goes down the stack of folders, that no
core file has an anonymous namespace (the macro package compiles the core as unity units, where
two files' anonymous namespaces are one: private names go in a namespace named after the file),
that no core file includes a refused standard header, and that code templates are declared only
in their folder's table (a `templates.h`, which the template tests fill entry by entry).

The stack is the ```layers block of macros/core/README.md: one layer a line, top first, the
folders of a layer before a colon. A file may include its own folder and folders
of lower layers, never a peer folder of its layer or a folder above it.

The refused headers and their reasons are read from bench/header_cost.txt, the committed
measurement of bench/header_cost.py: `parse` for a header that costs every unit including it
much to compile, `instantiated` for a container or algorithm header (the core instantiates no
standard container or algorithm; base/ and sys/ have the pieces that stand in for them).
Exit status 0 when every file conforms, 1 otherwise (each offence is listed).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORE = os.path.join(ROOT, "macros", "core")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
HEADER_COST = os.path.join(ROOT, "bench", "header_cost.txt")
VERDICT = re.compile(r"^<([^>]+)>\s+(-?\d+)\s+-?\d+\s+(refused|allowed)\b(.*)$", re.M)
# What the core has in place of a refused header.
STAND_INS = {
    "algorithm": "base/sort.h", "vector": "base/vec.h", "map": "base/string_map.h",
    "unordered_map": "base/string_map.h", "memory": "base/counted.h", "mutex": "sys/lock.h",
}
ANONYMOUS = re.compile(r"^\s*namespace\s*\{", re.M)
TEMPLATE_SOURCE = re.compile(r"\bTemplateSource\b")


def refused_headers():
    """Each refused header: the reasons of bench/header_cost.txt and its extra instructions."""
    try:
        text = open(HEADER_COST, encoding="utf-8").read()
    except OSError as e:
        sys.exit(f"check_layers: cannot read {HEADER_COST}: {e}")
    refused = {}
    for header, minstr, verdict, reasons in VERDICT.findall(text):
        if verdict == "refused":
            refused[header] = (set(reasons.split()), int(minstr))
    if not refused:
        sys.exit(f"check_layers: no refused header in {HEADER_COST}")
    return refused


def header_problem(header, reasons, minstr):
    why = []
    if "parse" in reasons:
        why.append(f"refused for its parse cost (+{minstr} M instructions a unit, bench/header_cost.txt)")
    if "instantiated" in reasons:
        why.append("the core instantiates no standard container or algorithm")
    if header in STAND_INS:
        why.append(f"see {STAND_INS[header]}")
    return f"includes <{header}>: " + "; ".join(why)


def read_layers(core=CORE):
    text = open(os.path.join(core, "README.md"), encoding="utf-8").read()
    block = re.search(r"```layers\n(.*?)```", text, re.S)
    if not block:
        sys.exit("check_layers: no ```layers block in macros/core/README.md")
    rank = {}
    lines = [l for l in block.group(1).splitlines() if l and not l.startswith(" ")]
    for height, line in enumerate(reversed(lines)):
        for word in line.split(":", 1)[0].split():
            rank[word] = height
    return rank


def main(core=CORE):
    rank = read_layers(core)
    refused = refused_headers()
    problems = []
    for folder in sorted(os.listdir(core)):
        path = os.path.join(core, folder)
        if not os.path.isdir(path):
            continue
        if folder not in rank:
            problems.append(f"macros/core/{folder}/: folder missing from the layer table")
            continue
        for dirpath, _, names in os.walk(path):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                file = os.path.join(dirpath, name)
                rel = os.path.relpath(file, core)
                text = open(file, encoding="utf-8").read()
                for header in SYSTEM_INCLUDE.findall(text):
                    if header in refused:
                        problems.append(f"{rel}: {header_problem(header, *refused[header])}")
                if folder != "quote" and name != "templates.h" and TEMPLATE_SOURCE.search(text):
                    problems.append(f"{rel}: declares a template outside its folder's table (templates.h)")
                if ANONYMOUS.search(text):
                    problems.append(f"{rel}: anonymous namespace (name it after the file)")
                for target in INCLUDE.findall(text):
                    to = target.split("/")[0]
                    if to == folder:
                        continue
                    if to not in rank:
                        problems.append(f"{rel}: includes \"{target}\", outside the layer table")
                    elif rank[to] >= rank[folder]:
                        how = "a peer of its layer" if rank[to] == rank[folder] else "a higher layer"
                        problems.append(f"{rel}: includes \"{target}\" from {how} ({to}/)")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
