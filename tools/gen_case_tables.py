#!/usr/bin/env python3
"""Generates macros/core/unicode/unicode_case_tables.cpp from the Unicode Character Database.

Usage: gen_case_tables.py [--ucd DIR] [--out FILE]
DIR defaults to /usr/share/unicode (Debian package `unicode-data`); FILE defaults to the
committed table source beside unicode/unicode_case.h. Output is deterministic.

Tables written:
  - sorted, disjoint code point ranges for Alphanumeric (Alphabetic or general category
    Nd/Nl/No), Lowercase, Uppercase, Cased and Case_Ignorable;
  - the default full lowercase and uppercase mappings: single-code-point mappings as runs
    (first, count, stride, delta), multi-code-point mappings (unconditional SpecialCasing
    entries) as a short list of expansions.
"""

import argparse
import os
import re
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(REPO, "macros", "core", "unicode", "unicode_case_tables.cpp")
MAX_EXPANSION = 3


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def parse_code_range(text):
    if ".." in text:
        a, b = text.split("..")
        return int(a, 16), int(b, 16)
    c = int(text, 16)
    return c, c


def read_unicode_data(ucd):
    """Returns (general category per code point, simple upper map, simple lower map)."""
    category, upper, lower = {}, {}, {}
    range_start = None
    for fields in data_lines(os.path.join(ucd, "UnicodeData.txt")):
        code, name, gc = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            range_start = code
            continue
        if name.endswith(", Last>"):
            for c in range(range_start, code + 1):
                category[c] = gc
            range_start = None
            continue
        category[code] = gc
        if fields[12]:
            upper[code] = [int(fields[12], 16)]
        if fields[13]:
            lower[code] = [int(fields[13], 16)]
    return category, upper, lower


def apply_special_casing(ucd, upper, lower):
    """Overrides the simple mappings with the unconditional full mappings."""
    for fields in data_lines(os.path.join(ucd, "SpecialCasing.txt")):
        if len(fields) > 4 and fields[4]:
            continue  # conditional (language or context); the final sigma is handled in code
        code = int(fields[0], 16)
        lower[code] = [int(x, 16) for x in fields[1].split()]
        upper[code] = [int(x, 16) for x in fields[3].split()]


def read_core_properties(ucd, wanted):
    props = {name: set() for name in wanted}
    version = None
    with open(os.path.join(ucd, "DerivedCoreProperties.txt"), encoding="utf-8") as f:
        first = f.readline()
    m = re.search(r"DerivedCoreProperties-(\d+\.\d+\.\d+)\.txt", first)
    if m:
        version = m.group(1)
    for fields in data_lines(os.path.join(ucd, "DerivedCoreProperties.txt")):
        if fields[1] in props:
            a, b = parse_code_range(fields[0])
            props[fields[1]].update(range(a, b + 1))
    return props, version


def to_ranges(codes):
    ranges = []
    for c in sorted(codes):
        if ranges and ranges[-1][1] + 1 == c:
            ranges[-1][1] = c
        else:
            ranges.append([c, c])
    return ranges


def split_mappings(mapping):
    """Splits a mapping into single-code-point deltas and multi-code-point expansions."""
    single, multi = {}, {}
    for code, target in mapping.items():
        if len(target) == 1:
            if target[0] != code:
                single[code] = target[0] - code
        else:
            assert 1 < len(target) <= MAX_EXPANSION, (hex(code), target)
            multi[code] = target
    return single, multi


def to_runs(single):
    """Groups mappings into runs of equal delta with stride 1 or 2. Runs never cover a code point
    that has a mapping of its own, so their spans are disjoint and binary search works."""
    runs = []  # [first, count, stride, delta]
    for code in sorted(single):
        delta = single[code]
        if runs:
            first, count, stride, run_delta = runs[-1]
            last = first + (count - 1) * stride
            if run_delta == delta and count < 0xFFFF:
                step = code - last
                if count == 1 and step in (1, 2) and (step == 1 or code - 1 not in single):
                    runs[-1] = [first, 2, step, delta]
                    continue
                if count > 1 and step == stride and (stride == 1 or code - 1 not in single):
                    runs[-1][1] += 1
                    continue
        runs.append([code, 1, 1, delta])
    return runs


def hexcp(c):
    return "0x%04X" % c


def emit_ranges(out, name, ranges):
    out.append("const Range k%sRanges[] = {" % name)
    row = []
    for a, b in ranges:
        row.append("{%s, %s}," % (hexcp(a), hexcp(b)))
        if len(row) == 6:
            out.append("    " + " ".join(row))
            row = []
    if row:
        out.append("    " + " ".join(row))
    out.append("};")
    out.append("const RangeTable k%s{k%sRanges, sizeof(k%sRanges) / sizeof(Range)};" % (name, name, name))
    out.append("")


def emit_runs(out, name, runs):
    out.append("const CaseRun k%sRuns[] = {" % name)
    row = []
    for first, count, stride, delta in runs:
        row.append("{%s, %d, %d, %d}," % (hexcp(first), count, stride, delta))
        if len(row) == 4:
            out.append("    " + " ".join(row))
            row = []
    if row:
        out.append("    " + " ".join(row))
    out.append("};")


def emit_expansions(out, name, multi):
    out.append("const CaseExpansion k%sExpansions[] = {" % name)
    for code in sorted(multi):
        target = multi[code] + [0] * (MAX_EXPANSION - len(multi[code]))
        out.append("    {%s, {%s}}," % (hexcp(code), ", ".join(hexcp(t) for t in target)))
    out.append("};")


def emit_mapping(out, name, mapping):
    single, multi = split_mappings(mapping)
    emit_runs(out, name, to_runs(single))
    emit_expansions(out, name, multi)
    out.append(
        "const CaseMapping k%s{k%sRuns, sizeof(k%sRuns) / sizeof(CaseRun), k%sExpansions,"
        " sizeof(k%sExpansions) / sizeof(CaseExpansion)};" % (name, name, name, name, name)
    )
    out.append("")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", default="/usr/share/unicode")
    parser.add_argument("--out", default=DEFAULT_OUT)
    args = parser.parse_args()

    category, upper, lower = read_unicode_data(args.ucd)
    apply_special_casing(args.ucd, upper, lower)
    props, version = read_core_properties(
        args.ucd, ["Alphabetic", "Lowercase", "Uppercase", "Cased", "Case_Ignorable"]
    )
    if version is None:
        sys.exit("cannot find the Unicode version in DerivedCoreProperties.txt")
    numeric = {c for c, gc in category.items() if gc in ("Nd", "Nl", "No")}

    out = [
        "// unicode/unicode_case_tables.cpp - Unicode %s character properties and full case mappings." % version,
        "// Generated by tools/gen_case_tables.py from the Unicode Character Database; do not edit.",
        "#include \"unicode/unicode_case.h\"",
        "",
        "namespace kelp::unicode_tables {",
        "",
    ]
    emit_ranges(out, "Alphanumeric", to_ranges(props["Alphabetic"] | numeric))
    emit_ranges(out, "Lowercase", to_ranges(props["Lowercase"]))
    emit_ranges(out, "Uppercase", to_ranges(props["Uppercase"]))
    emit_ranges(out, "Cased", to_ranges(props["Cased"]))
    emit_ranges(out, "CaseIgnorable", to_ranges(props["Case_Ignorable"]))
    emit_mapping(out, "ToLower", lower)
    emit_mapping(out, "ToUpper", upper)
    out.append("}  // namespace kelp::unicode_tables")

    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
