#!/usr/bin/env bash
# The trace host's own behaviour, on a two-paragraph document: the trace,
# the stops and resumes, the record file, and the errors.
#
#   trace_host_test.sh LIBRARY [EMULATOR] TRACE_HOST
#
# On the Windows build EMULATOR is wine and LIBRARY the path of macwp.dll,
# which is handed over as a Z: drive path.
set -uo pipefail
lib=$1
shift
host=("$@")
case $lib in
  *.dll) lib="Z:$(printf '%s' "$lib" | tr / '\\')" ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect_trace NAME EXPECTED ARGS...: the trace host's output must be EXPECTED.
expect_trace() {
  local name=$1 expected=$2
  shift 2
  local actual status
  actual=$("${host[@]}" "$@" 2>"$work/stderr")
  status=$?
  if [ $status -ne 0 ]; then
    fail "$name: exit status $status: $(cat "$work/stderr")"
  elif [ "$actual" != "$expected" ]; then
    fail "$name: trace differs"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2
  fi
}
# expect_status NAME STATUS MESSAGE ARGS...: the trace host must fail with
# STATUS and say MESSAGE.
expect_status() {
  local name=$1 want=$2 message=$3 status
  shift 3
  "${host[@]}" "$@" >/dev/null 2>"$work/stderr"
  status=$?
  if [ $status -ne "$want" ]; then
    fail "$name: exit status $status, not $want"
  elif ! grep -q -- "$message" "$work/stderr"; then
    fail "$name: no \"$message\" in: $(cat "$work/stderr")"
  fi
}

printf 'ab\nc' >two.wp
printf 'ab' >one.wp

read_start='EmitProperty(12, 1, 0, 0)
EmitProperty(13, 0, 0, 0)
EmitLineSpacing(2, 240, 0, 0)
EmitProperty(21, 0, 0, 0)
EmitProperty(23, 0, 0, 0)
EmitFontId(0)
EmitFontSize(24)'
first="# document two.wp
EmitSectionKind(0, 0, 0)
$read_start
EmitChar(97)
EmitChar(98)
EmitBreak(1, 0)"
end='EmitRegionEnd(0xA00A0000, -1)
EmitBreak(2, 0)'

expect_trace "whole document" "$first
EmitChar(99)
$end" "$lib" two.wp

expect_trace "stop and resume in a fresh instance" "$first
# stop 1 at 3
$read_start
EmitChar(99)
$end" --resume-at-breaks "$lib" two.wp

expect_trace "two documents, one trace each" "# document one.wp
EmitSectionKind(0, 0, 0)
$read_start
EmitChar(97)
EmitChar(98)
$end
$first
EmitChar(99)
$end" "$lib" one.wp two.wp

expect_trace "stop at the first break" "$first
# stop 1 at 3" --stop-at 1 --save-record stop1.rec "$lib" two.wp
if [ "$(wc -c <stop1.rec)" -ne 200 ]; then
  fail "the record file holds $(wc -c <stop1.rec) bytes, not 200"
elif [ "$(od -An -tx1 -N4 stop1.rec | tr -d ' ')" != 03000000 ]; then
  fail "the record's resumePos is $(od -An -tx1 -N4 stop1.rec), not 3 (little-endian)"
fi

expect_trace "resume from the record file" "# document two.wp
$read_start
EmitChar(99)
$end" --load-record stop1.rec "$lib" two.wp

head -c 199 stop1.rec >short.rec
expect_status "a short record" 1 "not a 200-byte state record" --load-record short.rec "$lib" two.wp
expect_status "fewer stops than asked" 1 "stops 1 times, not 2" --stop-at 2 "$lib" two.wp
expect_status "a missing document" 1 "cannot open absent.wp" "$lib" absent.wp
expect_status "a missing library" 1 "cannot load" absent-library two.wp
expect_status "a record for two documents" 2 "take one document" --save-record r.rec "$lib" one.wp two.wp
expect_status "no document" 2 "documents is required" "$lib"
expect_status "an unknown option" 2 "--nonsense" --nonsense "$lib" two.wp

if [ $failures -ne 0 ]; then
  echo "$failures trace host checks failed" >&2
  exit 1
fi
echo "trace host: every check passed"
