#!/usr/bin/env bash
# Benchmark (not a test): signs PDFs of growing size through the export and prints, side by side,
# wall time and peak memory of the export, of the floor (cp plus sha1sum of the same file) and of
# pdfsig -add-signature with the same PFX (which signs with SHA-256 only). The goal: memory flat
# in the file size, time within twice the floor. Then a host that signs many files: one process
# signs a 250 KB PDF QL_BENCH_CALLS times (default 200), against pdfsig -add-signature per file.
#
#   scripts/bench-sign.sh            sizes 10, 100 and 500 MB
#   QL_BENCH_SIZES="10 50" QL_BENCH_RUNS=3 QL_BENCH_CALLS=200 scripts/bench-sign.sh
#
# QL_BENCH_RUNS: runs per measurement (the fastest time and the largest peak are shown; default 3).
# QL_BENCH_BUILD_DIR: the build folder (default build-bench). Generated files go to a temporary
# folder under TMPDIR that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="${QL_BENCH_SIZES:-10 100 500}"
runs="${QL_BENCH_RUNS:-3}"
calls="${QL_BENCH_CALLS:-200}"
build="${QL_BENCH_BUILD_DIR:-build-bench}"

# --- what the benchmark needs ------------------------------------------------------------------
scripts/install-deps.sh build
extra=()
for p in time libnss3-tools poppler-utils; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    extra+=("$p")
  fi
done
if [ "${#extra[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "installing: ${extra[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${extra[@]}"
fi

# --- build ------------------------------------------------------------------------------------
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target quillora-sign-demo >/dev/null
demo="$build/out/quillora-sign-demo"

work="$(mktemp -d "${TMPDIR:-/tmp}/ql-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"

# Demo material (a test PFX with password "demo", a seal); the demo makes it on its first run.
QL_DEMO_VERIFY=0 TMPDIR="$work/tmp" "$demo" >"$work/demo.log" 2>&1 || { cat "$work/demo.log"; exit 1; }
material="$build/demo"
pfx="$material/demo.pfx"
seal="$material/seal.gif"
password=demo

# The same PFX in an NSS database for pdfsig.
nss="$work/nss"
mkdir -p "$nss"
certutil -N -d "sql:$nss" --empty-password
pk12util -i "$pfx" -d "sql:$nss" -W "$password" -K "" >/dev/null
nick="$(certutil -L -d "sql:$nss" | awk 'NR > 4 && NF { $NF = ""; sub(/ +$/, ""); print; exit }')"

# make_pdf, measure, floor and verify_signed: shared with the other benchmarks.
. scripts/bench-common.sh

# The export's fixed cost, on the demo's small sample PDF.
measure base env QL_DEMO_VERIFY=0 TMPDIR="$work/tmp" "$demo" "$material/sample.pdf" "$work/sample-out.pdf" \
  "$pfx" "$password" "$seal"
rm -f "$work/sample-out.pdf"

rows=()
for mb in $sizes; do
  in="$work/in-$mb.pdf"
  make_pdf "$in" "$mb"
  qpdf --check "$in" >/dev/null || { echo "generated file $in is not a valid PDF" >&2; exit 1; }

  measure f bash -c 'floor "$1" "$2"' _ "$in" "$work/copy.pdf"
  rm -f "$work/copy.pdf"

  out="$work/out-$mb.pdf"
  measure q env QL_DEMO_VERIFY=0 TMPDIR="$work/tmp" "$demo" "$in" "$out" "$pfx" "$password" "$seal"
  # Not timed: the output is a sound PDF whose signature is valid and covers the whole file.
  verify_signed "$out" "$mb MB"
  rm -f "$out"

  measure p pdfsig -nssdir "sql:$nss" -nick "$nick" -add-signature "$in" "$out"
  rm -f "$out" "$in"

  read -r ft fm <<<"$f"
  read -r qt qm <<<"$q"
  read -r pt pm <<<"$p"
  rows+=("$(awk -v mb="$mb" -v ft="$ft" -v fm="$fm" -v qt="$qt" -v qm="$qm" -v pt="$pt" -v pm="$pm" 'BEGIN {
    printf "| %6d MB | %7.2f s %8.1f MB | %7.2f s %8.1f MB | %4.2fx | %7.2f s %8.1f MB |",
      mb, ft, fm / 1024, qt, qm / 1024, (ft > 0 ? qt / ft : 0), pt, pm / 1024 }')")
done

# --- a host that signs many files: one process, one 250 KB file signed `calls` times -----------
small="$work/small.pdf"
make_pdf "$small" 0 250
qpdf --check "$small" >/dev/null || { echo "generated file $small is not a valid PDF" >&2; exit 1; }
measure many env QL_DEMO_VERIFY=0 QL_DEMO_REPEAT="$calls" TMPDIR="$work/tmp" "$demo" "$small" "$work/small-out.pdf" \
  "$pfx" "$password" "$seal"
verify_signed "$work/small-out.pdf" "many-files"
measure one env QL_DEMO_VERIFY=0 TMPDIR="$work/tmp" "$demo" "$small" "$work/small-out.pdf" "$pfx" "$password" "$seal"
rm -f "$work/small-out.pdf"
measure ps pdfsig -nssdir "sql:$nss" -nick "$nick" -add-signature "$small" "$work/small-out.pdf"
rm -f "$work/small-out.pdf"

echo
echo "| file      | floor (cp + sha1sum)  | export                | time  | pdfsig -add-signature |"
echo "|           | wall      peak RSS    | wall      peak RSS    | /floor| wall      peak RSS    |"
echo "|-----------|-----------------------|-----------------------|-------|-----------------------|"
printf '%s\n' "${rows[@]}"
read -r bt bm <<<"$base"
echo
echo "fixed cost of the export (the demo's sample PDF of $(stat -c %s "$material/sample.pdf") bytes): ${bt} s, $((bm / 1024)) MB peak"
read -r mt mm <<<"$many"
read -r ot om <<<"$one"
read -r st sm <<<"$ps"
echo
awk -v n="$calls" -v kb="$(( $(stat -c %s "$small") / 1024 ))" -v mt="$mt" -v mm="$mm" -v ot="$ot" -v om="$om" \
  -v st="$st" -v sm="$sm" 'BEGIN {
  printf "many files (a %d KB PDF): %d calls in one process %.2f s, %.1f ms per call, %.1f MB peak;\n", kb, n, mt, mt * 1000 / n, mm / 1024
  printf "  one call in a process of its own %.1f ms, %.1f MB peak; pdfsig -add-signature %.1f ms, %.1f MB peak\n",
    ot * 1000, om / 1024, st * 1000, sm / 1024 }'
