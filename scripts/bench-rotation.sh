#!/usr/bin/env bash
# Benchmark (not a test): both passes of the rotated-page generator over every page of a generated
# PDF whose pages turn 0, 90, 180 and 270 in turn (1,000 pages, 500 MB), beside cp of the same file
# in the same run; prints time per page and peak memory at two sizes, so that a peak growing with
# the file shows. Goal: within 8 times cp, peak memory flat in the file size.
#
#   scripts/bench-rotation.sh                 1,000 pages at 50 and 500 MB
#   QL_BENCH_PAGES=1000 QL_BENCH_SIZES="100 500" scripts/bench-rotation.sh
#
# QL_BENCH_BUILD_DIR: the build folder (default build-bench). The generated files go to a
# temporary folder under TMPDIR that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

pages="${QL_BENCH_PAGES:-1000}"
sizes="${QL_BENCH_SIZES:-50 500}"
build="${QL_BENCH_BUILD_DIR:-build-bench}"

. scripts/bench-common.sh
bench_host "$build" rotation_bench

work="$(mktemp -d "${TMPDIR:-/tmp}/ql-rotation.XXXXXX")"
trap 'rm -rf "$work"' EXIT
for mb in $sizes; do
  /usr/bin/time -f 'peak resident set (whole process): %M KB' "$host" "$pages" "$mb" "$work"
done
