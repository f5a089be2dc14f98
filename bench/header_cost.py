#!/usr/bin/env python3
"""What standard headers and standard containers cost a unit of the core, compiled as
macros/build.rs compiles it: the same compiler ($CXX, else clang++ when it runs, else c++), the
flags of build.rs's CXX_FLAGS and its default level -O0 ($KELP_CXX_OPT overrides it).

1. Per header: what `#include <H>` adds to a unit. The unit is a core source (derives/row.cpp
   by default) after every standard header the core already includes, so a header the core
   already pays for adds nothing. Two figures: the instructions the compiler executes more
   (valgrind's callgrind, one run, as they barely vary), and the CPU time (user + system) it
   takes more, the median over rounds that each compile the unit alone and with H in turn.
2. N element types (80 by default), each used the way the core uses its arrays (reserve,
   push_back, emplace_back, copy, move, iterate, resize, pop_back, clear), once with
   std::vector and once with the core's Vec: median CPU time and the code size of the object.

The results and each header's verdict go to bench/header_cost.txt, which tools/check_layers.py
reads. A header is refused for its parse cost (`parse`) when it adds at least
PARSE_LIMIT_MINSTR million instructions to a unit; a container or algorithm header is refused
whatever its parse cost (`instantiated`), as the core instantiates no standard container or
algorithm (the second measurement shows why); every other header is allowed. Re-measure when the
compiler or the standard library changes, and commit the file: the check follows it.

Usage: bench/header_cost.py [--rounds 7] [--types 80] [--jobs 4] [--cpu N] [--unit derives/row.cpp] [-o FILE]
Counting runs --jobs compilers at a time under valgrind; timing runs one at a time, pinned to
one CPU with --cpu (taskset). Timings want a quiet machine; the counts do not.
"""
import argparse
import datetime
import os
import platform
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORE = os.path.join(ROOT, "macros", "core")
RESULTS = os.path.join(ROOT, "bench", "header_cost.txt")

# A header that adds at least this many million instructions to a unit is refused for its parse
# cost: about 40 ms, a tenth of the default unit, with clang 14 on the machine of header_cost.txt.
PARSE_LIMIT_MINSTR = 150

# Headers whose purpose is a container or an algorithm templated on the element type: refused
# whatever their parse cost (base/ has Vec, StringMap and sort instead).
INSTANTIATED = ["algorithm", "deque", "forward_list", "list", "map", "numeric", "set",
                "unordered_map", "unordered_set", "vector"]

# The headers measured: those refused before this measurement, then other candidates.
HEADERS = ["algorithm", "bit", "charconv", "iostream", "iterator", "map", "memory", "mutex",
           "regex", "span", "system_error", "unordered_map", "vector",
           "atomic", "chrono", "concepts", "compare", "deque", "filesystem", "format",
           "forward_list", "functional", "list", "numeric", "ranges", "set", "sstream", "thread", "tuple",
           "unordered_set", "variant"]

SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)


def build_rs_flags():
    """CXX_FLAGS of macros/build.rs, so the measurement follows the build."""
    text = open(os.path.join(ROOT, "macros", "build.rs"), encoding="utf-8").read()
    match = re.search(r"const CXX_FLAGS: \[&str; \d+\] =\s*\[(.*?)\];", text, re.S)
    if not match:
        sys.exit("header_cost: no CXX_FLAGS in macros/build.rs")
    return re.findall(r'"([^"]*)"', match.group(1))


def compiler():
    """The compiler macros/build.rs picks."""
    if os.environ.get("CXX"):
        return os.environ["CXX"]
    try:
        if subprocess.run(["clang++", "--version"], capture_output=True).returncode == 0:
            return "clang++"
    except OSError:
        pass
    return "c++"


def core_system_headers(core):
    """Every <header> some file of `core` includes, sorted."""
    found = set()
    for dirpath, _, names in os.walk(core):
        for name in names:
            if name.endswith((".h", ".cpp")):
                with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                    found.update(SYSTEM_INCLUDE.findall(f.read()))
    return sorted(found)


class Compiler:
    def __init__(self, cxx, flags, cpu, work):
        self.cxx, self.flags, self.cpu, self.work = cxx, flags, cpu, work
        # A copy of the core, so that editing it while this runs changes nothing measured.
        self.core = os.path.join(work, "core")
        shutil.copytree(CORE, self.core)

    def command(self, source, obj):
        pin = ["taskset", "-c", str(self.cpu)] if self.cpu is not None else []
        return pin + [self.cxx] + self.flags + ["-I", self.core, "-c", source, "-o", obj]

    def cpu_seconds(self, source):
        """CPU time of one compile of `source`; exits on a failed compile."""
        obj = os.path.join(self.work, "unit.o")
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        done = subprocess.run(self.command(source, obj), capture_output=True, text=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if done.returncode != 0:
            sys.exit(f"header_cost: compiling {source} failed:\n{done.stderr}")
        return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), obj

    def instructions(self, source, tag):
        """Instructions of one compile of `source`, the compiler's own processes included
        (valgrind's callgrind; deterministic, so one run is enough). Started, not waited for."""
        out = os.path.join(self.work, f"cg.{tag}.%p")
        command = ["valgrind", "--tool=callgrind", "--trace-children=yes", f"--callgrind-out-file={out}"]
        obj = os.path.join(self.work, f"cg.{tag}.o")
        return subprocess.Popen(command + [self.cxx] + self.flags + ["-I", self.core, "-c", source, "-o", obj],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def counted(self, tag):
        total = 0
        for name in os.listdir(self.work):
            if name.startswith(f"cg.{tag}.") and not name.endswith(".o"):
                for line in open(os.path.join(self.work, name), encoding="utf-8"):
                    if line.startswith("totals:"):
                        total += int(line.split()[1])
        return total

    def compiles(self, source):
        obj = os.path.join(self.work, "probe.o")
        return subprocess.run(self.command(source, obj), capture_output=True).returncode == 0


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def code_bytes(obj):
    """Bytes of code in an object: the sum of its .text sections (`size -A`)."""
    out = subprocess.run(["size", "-A", obj], capture_output=True, text=True, check=True).stdout
    total = 0
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0].startswith(".text") and parts[1].isdigit():
            total += int(parts[1])
    return total


def run_counts(cc, sources, jobs, log):
    """Instructions of compiling each of `sources` (tag -> path), `jobs` compiles at a time."""
    pending = list(sources.items())
    running = []
    while pending or running:
        while pending and len(running) < jobs:
            tag, src = pending.pop(0)
            running.append((tag, cc.instructions(src, tag)))
        tag, child = running.pop(0)
        if child.wait() != 0:
            sys.exit(f"header_cost: counting instructions of {sources[tag]} failed")
        log(f"counted {tag}")
    return {tag: cc.counted(tag) for tag in sources}


def measure_headers(cc, unit, rounds, jobs, log):
    """The unit's CPU time and instructions alone, and what each header adds to both."""
    prelude = "".join(f"#include <{h}>\n" for h in core_system_headers(cc.core))
    base = write(os.path.join(cc.work, "base.cpp"), f'{prelude}#include "{unit}"\n')
    sources = {}
    for h in HEADERS:
        src = write(os.path.join(cc.work, f"with_{h}.cpp"), f'{prelude}#include <{h}>\n#include "{unit}"\n')
        if cc.compiles(src):
            sources[h] = src
        else:
            log(f"<{h}>: does not compile with this compiler and library; left out")
    counts = run_counts(cc, {"base": base, **sources}, jobs, log)
    diffs = {h: [] for h in sources}
    alone = []
    for r in range(rounds):
        for h, src in sources.items():
            # A B in turn, so that a change in the machine's load hits both.
            a, _ = cc.cpu_seconds(base)
            b, _ = cc.cpu_seconds(src)
            alone.append(a)
            diffs[h].append(b - a)
        log(f"timing round {r + 1}/{rounds} done")
    extra = {h: (counts[h] - counts["base"], statistics.median(diffs[h]) * 1000) for h in sources}
    return statistics.median(alone), counts["base"], extra


def element_types_source(n, container):
    """`n` element types, half trivially copyable, each used as the core uses its arrays."""
    if container == "std::vector":
        head = "#include <cstdint>\n#include <string>\n#include <vector>\ntemplate <class T> using List = std::vector<T>;\n"
    else:
        head = ('#include <cstdint>\n#include <string>\n#include "base/vec.h"\n'
                "template <class T> using List = kelp::Vec<T>;\n")
    out = [head]
    for i in range(n):
        fields = "std::uint64_t a; std::uint32_t b;" if i % 2 == 0 else "std::string a; std::uint32_t b;"
        out.append(f"""struct E{i} {{ {fields} }};
std::size_t use{i}(std::size_t n) {{
  List<E{i}> v;
  v.reserve(n);
  for (std::size_t i = 0; i < n; ++i) v.push_back(E{i}{{}});
  v.emplace_back().b = 1;
  List<E{i}> copy = v;
  List<E{i}> moved = static_cast<List<E{i}>&&>(copy);
  std::size_t total = moved.size();
  for (const E{i}& e : v) total += e.b;
  v.resize(n / 2);
  v.pop_back();
  total += v[0].b + v.back().b;
  v.clear();
  return total + v.size();
}}
""")
    return "".join(out)


def measure_containers(cc, n, rounds):
    sources = {c: write(os.path.join(cc.work, f"types_{i}.cpp"), element_types_source(n, c))
               for i, c in enumerate(["std::vector", "kelp::Vec"])}
    times = {c: [] for c in sources}
    sizes = {}
    for _ in range(rounds):
        for c, src in sources.items():
            t, obj = cc.cpu_seconds(src)
            times[c].append(t)
            sizes[c] = (code_bytes(obj), os.path.getsize(obj))
    return {c: (statistics.median(times[c]), *sizes[c]) for c in sources}


def verdict(header, extra_instructions):
    """`allowed`, or `refused` and its reasons: `parse`, `instantiated` or both."""
    reasons = []
    if extra_instructions >= PARSE_LIMIT_MINSTR * 1e6:
        reasons.append("parse")
    if header in INSTANTIATED:
        reasons.append("instantiated")
    return "refused " + " ".join(reasons) if reasons else "allowed"


def machine():
    model = platform.processor() or platform.machine()
    try:
        for line in open("/proc/cpuinfo", encoding="utf-8"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} CPUs, {platform.system()} {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=7, help="runs per figure (median); at least 5")
    parser.add_argument("--types", type=int, default=80, help="element types of the container comparison")
    parser.add_argument("--cpu", type=int, help="pin every compile to this CPU (taskset)")
    parser.add_argument("--unit", default="derives/row.cpp", help="the core source the headers are added to")
    parser.add_argument("--jobs", type=int, default=4, help="instruction counts run this many at a time")
    parser.add_argument("-o", "--output", default=RESULTS)
    args = parser.parse_args()
    if args.cpu is not None and not shutil.which("taskset"):
        sys.exit("header_cost: --cpu needs taskset")
    if not shutil.which("valgrind"):
        sys.exit("header_cost: valgrind is not installed (it counts the instructions)")

    cxx = compiler()
    opt = os.environ.get("KELP_CXX_OPT") or "-O0"
    flags = build_rs_flags() + [opt]
    version = subprocess.run([cxx, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    log = lambda line: print(line, file=sys.stderr, flush=True)  # noqa: E731
    with tempfile.TemporaryDirectory(prefix="kelp-header-cost.") as work:
        cc = Compiler(cxx, flags, args.cpu, work)
        alone, alone_instructions, extra = measure_headers(cc, args.unit, args.rounds, args.jobs, log)
        containers = measure_containers(cc, args.types, args.rounds)

    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    lines = [
        "# What each standard header adds to a unit of the core, and std::vector against Vec.",
        "# Written by bench/header_cost.py; tools/check_layers.py refuses the headers marked refused.",
        f"# date: {now}",
        f"# compiler: {version}",
        f"# flags: {' '.join(flags)}",
        f"# machine: {machine()}" + (f", pinned to CPU {args.cpu}" if args.cpu is not None else ""),
        f"# unit: macros/core/{args.unit} after the core's standard headers: {alone:.2f} s,",
        f"# {alone_instructions / 1e6:.0f} M instructions. Extra instructions: callgrind, one run (they do not vary);",
        f"# extra ms: median of {args.rounds} paired runs of CPU time (user + system), noisy on a busy machine.",
        f"# refused parse: adds at least {PARSE_LIMIT_MINSTR} M instructions to a unit; refused instantiated: a",
        "# container or algorithm header (the core instantiates none); allowed: anything else.",
        f"# {'header':<18} {'M instr':>8} {'ms':>6}  verdict",
    ]
    for h in sorted(extra, key=lambda h: (-extra[h][0], h)):
        instructions, ms = extra[h]
        lines.append(f"{'<' + h + '>':<20} {instructions / 1e6:>8.0f} {ms:>6.0f}  {verdict(h, instructions)}")
    lines.append(f"# {args.types} element types: {'container':<12} {'CPU s':>6} {'code bytes':>11} {'object bytes':>13}")
    for c, (t, code, size) in containers.items():
        lines.append(f"# {'':<17}{c:<12} {t:>6.2f} {code:>11} {size:>13}")
    text = "\n".join(lines) + "\n"
    write(args.output, text)
    print(text, end="")


if __name__ == "__main__":
    main()
