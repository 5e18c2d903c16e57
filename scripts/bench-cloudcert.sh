#!/usr/bin/env bash
# Benchmark (not a test): the cloud certificate service case with the SM2 tool (service value 109)
# against its fakes over generated prepared files, beside the floor, `openssl dgst -sm3` of the
# same file, measured in the same run. The case hashes the file in fixed chunks, so its peak memory
# must not grow with the size. The goal: peak memory under 64 MB whatever the size, time within
# 1.5 times the floor.
#
#   scripts/bench-cloudcert.sh              files of 100 MB and 1 GB
#   QL_BENCH_SIZES="50 500" scripts/bench-cloudcert.sh
#
# QL_BENCH_BUILD_DIR: the build folder (default build-bench-cloudcert). Generated files go to a
# temporary folder under TMPDIR that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="${QL_BENCH_SIZES:-100 1024}"
build="${QL_BENCH_BUILD_DIR:-build-bench-cloudcert}"

. scripts/bench-common.sh
bench_host "$build" cloudcert_bench
# The case's fakes (the SM2 tool) are built beside the program.
cmake --build "$build" --target cryptotool >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/ql-bench-cloudcert.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "openssl: $(openssl version)"
# Each size in a process of its own, so that the peak memory printed is that size's.
for mb in $sizes; do
  TMPDIR="$work" "$host" "$mb"
done
