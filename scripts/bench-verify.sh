#!/usr/bin/env bash
# Benchmark (not a test): signs a generated PDF through the demo (VN_SignPDF_New_MutiSignature),
# then verifies it with VN_SignPDF_VerifyPDFMessage and its Ex form and prints, side by side, wall
# time and peak memory of each and of the floor (sha1sum of the same file), measured in the same
# run. The goal: time within twice the floor (three times for the Ex form, which copies the file
# first), and no second copy of the file in memory (peak about the file's size).
#
#   scripts/bench-verify.sh            a 200 MB file
#   QL_BENCH_SIZES="50 200" QL_BENCH_RUNS=3 scripts/bench-verify.sh
#
# QL_BENCH_RUNS: runs per measurement (the fastest time and the largest peak; default 3).
# QL_BENCH_BUILD_DIR: the build folder (default build-bench-verify). Generated files go to a
# temporary folder under TMPDIR that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="${QL_BENCH_SIZES:-200}"
runs="${QL_BENCH_RUNS:-3}"
build="${QL_BENCH_BUILD_DIR:-build-bench-verify}"

scripts/install-deps.sh test
if ! dpkg-query -W -f='${Status}' time 2>/dev/null | grep -q 'install ok installed'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends time
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target verify_bench quillora-sign-demo >/dev/null
host="$build/tests/verify_bench"
demo="$build/out/quillora-sign-demo"

work="$(mktemp -d "${TMPDIR:-/tmp}/ql-bench-verify.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"

# Demo material (a test PFX with password "demo", a seal); the demo makes it on its first run.
QL_DEMO_VERIFY=0 TMPDIR="$work/tmp" "$demo" >"$work/demo.log" 2>&1 || { cat "$work/demo.log"; exit 1; }
material="$build/demo"

. scripts/bench-common.sh

rows=()
for mb in $sizes; do
  in="$work/in-$mb.pdf"
  signed="$work/signed-$mb.pdf"
  make_pdf "$in" "$mb"
  QL_DEMO_VERIFY=0 TMPDIR="$work/tmp" "$demo" "$in" "$signed" "$material/demo.pfx" demo "$material/seal.gif" \
    >"$work/sign.log" 2>&1 || { cat "$work/sign.log"; exit 1; }
  rm -f "$in"
  measure f sha1sum "$signed"
  measure p env TMPDIR="$work/tmp" "$host" plain "$signed"
  measure x env TMPDIR="$work/tmp" "$host" ex "$signed"
  read -r ft fm <<<"$f"
  read -r pt pm <<<"$p"
  read -r xt xm <<<"$x"
  rows+=("$(awk -v mb="$mb" -v ft="$ft" -v fm="$fm" -v pt="$pt" -v pm="$pm" -v xt="$xt" -v xm="$xm" 'BEGIN {
    printf "| %6d MB | %6.2f s %7.1f MB | %6.2f s %7.1f MB %4.2fx | %6.2f s %7.1f MB %4.2fx |",
      mb, ft, fm / 1024, pt, pm / 1024, (ft > 0 ? pt / ft : 0), xt, xm / 1024, (ft > 0 ? xt / ft : 0) }')")
  rm -f "$signed"
done

echo
echo "| file      | floor (sha1sum)     | VerifyPDFMessage          | VerifyPDFMessageEx        |"
echo "|           | wall     peak RSS   | wall     peak RSS  /floor | wall     peak RSS  /floor |"
echo "|-----------|---------------------|---------------------------|---------------------------|"
printf '%s\n' "${rows[@]}"
