#!/usr/bin/env bash
# Builds one fuzz target with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs it for a set time over its seed corpus.
# Usage: scripts/fuzz.sh TARGET [seconds]   (default 600)
#   TARGET: gif (seal pictures), reader (the PDF object reader), markup (option documents),
#           timestamp (time-stamp replies), der (certificate readers and the DER builder),
#           multifilelist (multi-file signing lists),
#           dumps (the object-text patchers over the reader's dumps), servicereply (service replies),
#           gmwindow (the GM texts of a second phase),
#           verify (the older verification over a whole file's bytes),
#           jpeg (the JPEG frame reader over the host's QR-code pictures),
#           outurlreply (the outurl replies and the signature-information list entries)
# FUZZ_BUILD_DIR sets the build folder (default build-fuzz), FUZZ_JOBS the number of parallel
# fuzzing processes (default half the cores). The corpus grows in <build>/<target>-fuzz-corpus;
# an input that fails is kept in <build>/<target>-fuzz-artifacts/ and the script exits non-zero.
# At the end it prints the executions (all jobs), the corpus size and the coverage reached.
set -euo pipefail

usage() {
  echo "usage: $0 gif|reader|markup|timestamp|der|multifilelist|dumps|servicereply|gmwindow|verify|jpeg|outurlreply [seconds]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
target="$1"
seconds="${2:-600}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}"

# Seed folders and the longest input of each target.
case "$target" in
  gif) seeds=("$build/gif-fuzz-seeds"); max_len=65536 ;;
  reader) seeds=("$root/tests/fuzz/reader/seeds" "$root/tests/corpus"); max_len=65536 ;;
  markup|timestamp|der|multifilelist|dumps|servicereply|gmwindow|verify|jpeg|outurlreply) seeds=("$root/tests/fuzz/$target/seeds"); max_len=16384 ;;
  *) usage ;;
esac

# Everything is instrumented for coverage; the shared sanitizer runtime serves the siblings too.
runtime="$(clang -print-resource-dir)/lib/linux"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
links="-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$runtime"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$links" -DCMAKE_SHARED_LINKER_FLAGS="$links" >/dev/null
if [ "$target" = gif ]; then
  cmake --build "$build" --target gif_fuzzer write_gif_fuzz_seeds
  mkdir -p "$build/gif-fuzz-seeds"
  "$build/tests/write_gif_fuzz_seeds" "$build/gif-fuzz-seeds"
else
  cmake --build "$build" --target "${target}_fuzzer"
fi

corpus="$build/$target-fuzz-corpus"
artifacts="$build/$target-fuzz-artifacts"
logs="$build/$target-fuzz-logs"
mkdir -p "$corpus" "$artifacts" "$logs"
rm -f "$logs"/fuzz-*.log

# The target writes its work files under $TMPDIR; give it a folder of its own, in memory when the
# machine has /dev/shm (work files are rewritten for every input).
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work="$(mktemp -d -p /dev/shm)"; else work="$(mktemp -d)"; fi
trap 'rm -rf "$work"' EXIT
echo "fuzzing $target for ${seconds}s with $jobs jobs; logs in $logs"
cd "$logs"  # each job writes fuzz-<n>.log into the current folder
# libFuzzer puts libstdc++ ahead of the shared sanitizer runtime; it intercepts nothing, so the
# order check is switched off.
status=0
TMPDIR="$work" ASAN_OPTIONS="verify_asan_link_order=0:${ASAN_OPTIONS:-}" "$build/tests/${target}_fuzzer" \
  -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=20 \
  -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" || status=$?

# The figures of the run: executions summed over the jobs, the corpus, the best coverage.
execs=$(cat fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
cov=$(cat fuzz-*.log 2>/dev/null | sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p' | sort -n | tail -1)
echo "$target: ${execs} executions in ${seconds}s over $jobs jobs; corpus $(ls "$corpus" | wc -l) inputs;" \
  "coverage ${cov% *} edges, ${cov#* } features"
if ls "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-* >/dev/null 2>&1; then
  echo "fuzzing found inputs that fail: see $artifacts" >&2
  exit 1
fi
exit $status
