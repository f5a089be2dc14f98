#!/usr/bin/env python3
"""Checks that every #include "..." in the C++ core goes down the stack of folders, and that no
core file has an anonymous namespace (the macro package compiles the core as unity units, where
two files' anonymous namespaces are one: private names go in a namespace named after the file).

The stack is the ```layers block of macros/core/README.md: one layer a line, top first, the
folders of a layer before a colon. A file may include its own folder and folders
of lower layers, never a peer folder of its layer or a folder above it. It also refuses the
standard headers that cost the cold build most for little (HEAVY_HEADERS: the core is compiled
in every clean build of a user's package; base/ has the small pieces that stand in for them:
sort.h for <algorithm>, vec.h for <vector>, counted.h for shared_ptr, string_map.h for the maps,
slice.h for <span>; sys/ has a POSIX mutex in lock.h).
Exit status 0 when every include conforms, 1 otherwise (each offending include is listed).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORE = os.path.join(ROOT, "macros", "core")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
HEAVY_HEADERS = {
    "algorithm", "iterator", "iostream", "regex", "memory", "map", "unordered_map", "charconv",
    "system_error", "mutex", "span", "bit", "vector",
}
ANONYMOUS = re.compile(r"^\s*namespace\s*\{", re.M)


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
                    if header in HEAVY_HEADERS:
                        problems.append(f"{rel}: includes <{header}>, too costly a standard header for the core")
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
