#!/usr/bin/env bash
# Builds the seal-picture fuzz target (tests/seal/fuzz) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for a set time over its seed corpus.
# Usage: scripts/fuzz-gif.sh [seconds]   (default 600; FUZZ_BUILD_DIR sets the build folder,
# FUZZ_JOBS the number of parallel fuzzing processes, default half the cores)
# The corpus grows in <build>/gif-fuzz-corpus; a crash is kept in <build>/gif-fuzz-artifacts/ and
# the script then exits non-zero.
set -euo pipefail

seconds="${1:-600}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}"

# Everything is instrumented for coverage; the shared sanitizer runtime serves the siblings too.
runtime="$(clang -print-resource-dir)/lib/linux"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
links="-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$runtime"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$links" -DCMAKE_SHARED_LINKER_FLAGS="$links" >/dev/null
cmake --build "$build" --target gif_fuzzer write_gif_fuzz_seeds

seeds="$build/gif-fuzz-seeds"
corpus="$build/gif-fuzz-corpus"
artifacts="$build/gif-fuzz-artifacts"
logs="$build/gif-fuzz-logs"
mkdir -p "$seeds" "$corpus" "$artifacts" "$logs"
"$build/tests/write_gif_fuzz_seeds" "$seeds"

# The target writes its work files under $TMPDIR; give it a folder of its own.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "fuzzing for ${seconds}s with $jobs jobs; logs in $logs"
cd "$logs"  # each job writes fuzz-<n>.log into the current folder
# libFuzzer puts libstdc++ ahead of the shared sanitizer runtime; it intercepts nothing, so the
# order check is switched off.
status=0
TMPDIR="$work" ASAN_OPTIONS="verify_asan_link_order=0:${ASAN_OPTIONS:-}" "$build/tests/gif_fuzzer" \
  -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
  -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" "$seeds" || status=$?
if ls "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-* >/dev/null 2>&1; then
  echo "fuzzing found inputs that fail: see $artifacts" >&2
  exit 1
fi
exit $status
