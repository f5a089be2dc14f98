#!/bin/bash
# RUSTC_WRAPPER for run.py --instructions: runs the compiles of the benchmark crates under
# callgrind, counting the instructions of macro expansion only; other crates compile as usual.
rustc=$1
shift
for arg in "$@"; do
  case $arg in
    derive_bench_written | derive_bench_peer | derive_bench_replay)
      exec valgrind --tool=callgrind --toggle-collect='*MacroExpander*expand_crate*' \
        --callgrind-out-file="$KELP_CALLGRIND_DIR/$arg.out" --log-file="$KELP_CALLGRIND_DIR/$arg.log" \
        "$rustc" "$@" ;;
  esac
done
exec "$rustc" "$@"
