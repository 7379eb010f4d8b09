#!/usr/bin/env bash
# The sanitized run's report, on a made-up build: ctest and cmake are stand-ins that fail
# the tests named below as a sanitized run would. Every test that failed in the end is
# named in the report, also one that failed again when run without the engine's check;
# one that passed on its second run is not. Usage: SanitizedReportTest.sh <test-sanitized>
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/scripts" "$work/tree/cmake/sanitizers" "$work/bin"
cp "$script" "$work/tree/scripts/test-sanitized"
cp "$(dirname "$script")/../cmake/sanitizers/options.sh" "$work/tree/cmake/sanitizers/"
printf '#!/bin/sh\nexit 0\n' >"$work/tree/scripts/bootstrap"
chmod +x "$work/tree/scripts/bootstrap"
cat >"$work/bin/cmake" <<'EOF'
#!/usr/bin/env bash
# Makes the build folder -B names; builds nothing.
while [ $# -gt 0 ]; do
  [ "$1" = -B ] && mkdir -p "$2"
  shift
done
EOF
# The tests of the made-up build and how each ends:
#   Engine.Mended     fails with the engine's type mismatch only, passes without that check
#   Engine.StillLeaks fails with the engine's type mismatch, and again without that check
#   Tracer.StillLeaks fails with the leak check's crash, and again without TLS tracking
#   Own.Leaks         fails with a report of its own
#   Busy.Flaky        fails in the full run only
cat >"$work/bin/ctest" <<'EOF'
#!/usr/bin/env bash
all="Engine.Mended Engine.StillLeaks Tracer.StillLeaks Own.Leaks Busy.Flaky"
regex=
while [ $# -gt 0 ]; do
  [ "$1" = -R ] && { regex=$2; shift; }
  shift
done
mkdir -p Testing/Temporary
log=Testing/Temporary/LastTestsFailed.log
if [ -z "$regex" ]; then
  n=0
  for t in $all; do echo "$((n += 1)):$t"; done >"$log"
  echo "0% tests passed"
  exit 8
fi
chosen=$(tr ' ' '\n' <<<"$all" | grep -E "$regex" || true)
failed=()
for t in $chosen; do
  case $t in
    Engine.Mended)
      [[ $ASAN_OPTIONS == *new_delete_type_mismatch=0* ]] && continue
      printf 'ERROR: AddressSanitizer: new-delete-type-mismatch\n    #1 in libQt6WebEngineCore.so.6\n' ;;
    Engine.StillLeaks)
      printf 'ERROR: AddressSanitizer: new-delete-type-mismatch\n    #1 in libQt6WebEngineCore.so.6\n'
      [[ $ASAN_OPTIONS == *new_delete_type_mismatch=0* ]] && echo "ERROR: LeakSanitizer: detected memory leaks" ;;
    Tracer.StillLeaks)
      [[ $ASAN_OPTIONS == *intercept_tls_get_addr=0* ]] && echo "ERROR: LeakSanitizer: detected memory leaks" ||
        echo "Tracer caught signal 11" ;;
    Own.Leaks)
      echo "ERROR: LeakSanitizer: detected memory leaks" ;;
    Busy.Flaky)
      continue ;;
  esac
  failed+=("$t")
done
if [ ${#failed[@]} -eq 0 ]; then
  echo "100% tests passed"
  exit 0
fi
n=0
for t in "${failed[@]}"; do echo "$((n += 1)):$t"; done >"$log"
exit 8
EOF
chmod +x "$work/bin/cmake" "$work/bin/ctest"

status=0
report=$(cd "$work/tree" && PATH="$work/bin:$PATH" JOBS=1 scripts/test-sanitized 2>&1) || status=$?
failures=$(sed -n '/^Failed with the sanitizers on:/,$p' <<<"$report")

fail() {
  echo "FAILED: $*"
  echo "--- the script's report:"
  echo "$report"
  exit 1
}
[ "$status" -eq 1 ] || fail "the run ended with $status, not 1"
for name in Engine.StillLeaks Tracer.StillLeaks Own.Leaks; do
  grep -q "^  $name\b" <<<"$failures" || fail "$name is not named among the failures"
done
for name in Engine.Mended Busy.Flaky; do
  grep -q "^  $name\b" <<<"$failures" && fail "$name, which passed in the end, is named among the failures"
done
grep -q "^  Busy.Flaky$" <<<"$report" || fail "the test that passed alone is not listed"
echo "the report names every test that failed in the end"
