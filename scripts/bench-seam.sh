#!/usr/bin/env bash
# Benchmark (not a test): a seam seal over pages 1 to 1,000 of a generated 1,000-page PDF of
# 100 MB and of 500 MB, in rotation modes 0 and 1, each beside cp of the same file in the same
# run; prints the time per page, the ratio to cp and the peak memory. The goal: within 8 times
# cp, peak memory flat in the file size.
#
#   scripts/bench-seam.sh                       sizes 100 and 500 MB, 1000 pages
#   QL_BENCH_SIZES="50" QL_BENCH_PAGES=200 scripts/bench-seam.sh
#
# QL_BENCH_BUILD_DIR: the build folder (default build-bench). Generated files go to a temporary
# folder under TMPDIR that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes="${QL_BENCH_SIZES:-100 500}"
pages="${QL_BENCH_PAGES:-1000}"
build="${QL_BENCH_BUILD_DIR:-build-bench}"
scripts/install-deps.sh test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target seam_bench >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/ql-seam-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
for mb in $sizes; do
  for mode in 0 1; do
    TMPDIR="$work" "$build/tests/seam_bench" "$mb" "$pages" "$mode" "$work"
  done
done
