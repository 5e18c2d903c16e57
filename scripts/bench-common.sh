# Shared by the benchmark scripts (sourced, not run): the generated test file, the measurement,
# the floor and the check of a signed output. The caller sets `runs` and `work` (a folder of its
# own) first; bench_host needs neither.

# bench_host BUILD TARGET: installs what the benchmark needs (the test packages and GNU time),
# configures BUILD and builds the host program TARGET of the tests; sets `host` to its path.
bench_host() {
  scripts/install-deps.sh test
  if ! dpkg-query -W -f='${Status}' time 2>/dev/null | grep -q 'install ok installed'; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends time
  fi
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$1" --target "$2" >/dev/null
  host="$1/tests/$2"
}

# --- the test file: a valid one-page PDF whose page shows an image of random (incompressible)
# bytes, about `mb` megabytes in all ------------------------------------------------------------
# make_pdf OUT MB [KB]: with KB, a file of about that many kilobytes instead.
make_pdf() {
  local out="$1" mb="$2" kb="${3:-}"
  local width=1024 height=$((mb * 1024)) length=$((mb * 1024 * 1024))
  if [ -n "$kb" ]; then height="$kb"; length=$((kb * 1024)); fi
  local -a off
  printf '%%PDF-1.7\n%%\342\343\317\323\n' >"$out"
  add() { off[$1]=$(stat -c %s "$out"); shift; printf "$@" >>"$out"; }
  add 1 '1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n'
  add 2 '2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n'
  add 3 '3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im1 5 0 R >> /Font << /F1 6 0 R >> >> /Contents 4 0 R >>\nendobj\n'
  local content="q 400 0 0 400 97 300 cm /Im1 Do Q BT /F1 24 Tf 72 760 Td (Benchmark file of ${kb:-$mb} ${kb:+K}B) Tj ET"
  add 4 '4 0 obj\n<< /Length %d >>\nstream\n%s\nendstream\nendobj\n' $((${#content} + 1)) "$content"
  add 5 '5 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8 /Length %d >>\nstream\n' \
    "$width" "$height" "$length"
  head -c "$length" /dev/urandom >>"$out"
  printf '\nendstream\nendobj\n' >>"$out"
  add 6 '6 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n'
  local xref
  xref=$(stat -c %s "$out")
  {
    printf 'xref\n0 7\n0000000000 65535 f \n'
    for i in 1 2 3 4 5 6; do printf '%010d 00000 n \n' "${off[$i]}"; done
    printf 'trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "$xref"
  } >>"$out"
}

# measure RESULT-VAR CMD...: runs the command `runs` times; RESULT-VAR gets "seconds kilobytes"
# (the fastest wall time, the largest peak resident set).
measure() {
  local var="$1"; shift
  local best="" peak=0 t m
  for ((r = 0; r < runs; r++)); do
    if ! /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/cmd.log" 2>&1; then
      echo "failed: $*" >&2
      cat "$work/cmd.log" >&2
      exit 1
    fi
    read -r t m < <(tail -n 1 "$work/time.txt")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$t"; fi
    [ "$m" -gt "$peak" ] && peak="$m"
  done
  printf -v "$var" '%s %s' "$best" "$peak"
}

floor() { cp "$1" "$2" && sha1sum "$1" >/dev/null; }

# verify_signed PDF WHAT: qpdf finds no error, pdfsig says the signature is valid and covers the
# whole document.
verify_signed() {
  qpdf --check "$1" >"$work/verify.log" 2>&1 && pdfsig "$1" >>"$work/verify.log" 2>&1 || true
  grep -q 'Total document signed' "$work/verify.log" && grep -q 'Signature is Valid' "$work/verify.log" ||
    { echo "the $2 output is not a validly signed PDF:" >&2; cat "$work/verify.log" >&2; exit 1; }
}
export -f floor

# run_timed VAR CMD...: `runs` runs (each after `before_each`, when set, is evaluated); VAR gets
# "seconds kilobytes": the fastest time (the command's own printed time when it prints one, else
# the process's) and the largest peak.
run_timed() {
  local var="$1"; shift
  local best="" peak=0 t m own
  for ((r = 0; r < runs; r++)); do
    [ -n "${before_each:-}" ] && eval "$before_each"
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/cmd.log" 2>&1 ||
      { echo "failed: $*" >&2; cat "$work/cmd.log" >&2; exit 1; }
    read -r t m < <(tail -n 1 "$work/time.txt")
    own="$(grep -E '^[0-9]+\.[0-9]+$' "$work/cmd.log" | tail -n 1 || true)"
    [ -n "$own" ] && t="$own"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$t"; fi
    [ "$m" -gt "$peak" ] && peak="$m"
  done
  printf -v "$var" '%s %s' "$best" "$peak"
}
