#!/usr/bin/env bash
# The native and the Windows builds against each other, through the trace
# host of each (the Windows one under Wine):
#   1. on every corpus document both builds make the same output calls,
#      byte for byte, read straight through and with a stop at every break
#      resumed in a fresh instance;
#   2. at chosen stops both builds copy out the same 200-byte state record,
#      a record from either build resumes the document on the other with
#      the same trace, and that trace is the one the in-process resume
#      makes from the same stop.
#
#   cross_build_test.sh NATIVE_BUILD_DIR WIN32_BUILD_DIR
#
# NATIVE_BUILD_DIR holds bin/trace_host, bin/macwp_make_comparison_documents and
# lib/libmacwp.so; WIN32_BUILD_DIR holds bin/trace_host.exe and
# bin/macwp.dll.  Wine runs with the caller's WINEPREFIX and sees the file
# system through its Z: drive.
set -uo pipefail
native=$(cd "$1" && pwd)
win32=$(cd "$2" && pwd)
native_host=("$native/bin/trace_host" "$native/lib/libmacwp.so")
win32_host=(wine "$win32/bin/trace_host.exe" "Z:$(printf '%s' "$win32/bin/macwp.dll" | tr / '\\')")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
mkdir "$corpus"
"$native/bin/macwp_make_comparison_documents" "$corpus" || { echo "FAIL: the corpus could not be made" >&2; exit 1; }
cd "$corpus" || exit 1
docs=(*.wp)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# same NAME A B: files A and B must be byte-identical.
same() {
  if ! cmp -s "$2" "$3"; then
    fail "$1"
    diff "$2" "$3" | head -20 >&2
  fi
}
run() {  # run OUT COMMAND...: runs the command, its trace into OUT
  local out=$1
  shift
  if ! "$@" >"$out" 2>"$out.err"; then
    fail "$* exited with status $?: $(cat "$out.err")"
  fi
}
# The part of a trace after the line "# stop K at P" of document DOC, stops
# renumbered away.
after_stop() {
  awk -v doc="# document $2" -v stop="# stop $3 at" '
    /^# document / {indoc = ($0 == doc); on = 0; next}
    indoc && index($0, stop) == 1 {on = 1; next}
    on' "$1" | sed -E 's/^# stop [0-9]+ at/# stop at/'
}

# 1. The whole corpus, both ways of reading.
for mode in straight resume; do
  args=()
  [ $mode = resume ] && args=(--resume-at-breaks)
  run "$work/native.$mode" "${native_host[0]}" "${args[@]}" "${native_host[@]:1}" "${docs[@]}"
  run "$work/win32.$mode" "${win32_host[@]:0:2}" "${args[@]}" "${win32_host[2]}" "${docs[@]}"
  if [ "$(grep -c '^# document ' "$work/native.$mode")" -ne ${#docs[@]} ]; then
    fail "the native $mode trace does not cover the ${#docs[@]} documents"
  fi
  same "the $mode traces of the native and the Windows build differ" \
    "$work/native.$mode" "$work/win32.$mode"
done

# 2. Records across the builds, at the first, a middle and the last stop.
records=0
for doc in "${docs[@]}"; do
  stops=$(awk -v doc="# document $doc" '/^# document /{indoc = ($0 == doc)} indoc && /^# stop /{n++} END{print n + 0}' \
    "$work/native.resume")
  [ "$stops" -eq 0 ] && continue
  for k in $(printf '%s\n' 1 $(((stops + 1) / 2)) "$stops" | sort -n -u); do
    tag=$work/${doc%.wp}.$k
    run "$tag.native.stop" "${native_host[0]}" --stop-at "$k" --save-record "$tag.native.rec" \
      "${native_host[1]}" "$doc"
    run "$tag.win32.stop" "${win32_host[@]:0:2}" --stop-at "$k" --save-record "$tag.win32.rec" \
      "${win32_host[2]}" "$doc"
    same "$doc stop $k: the traces up to the stop differ" "$tag.native.stop" "$tag.win32.stop"
    same "$doc stop $k: the builds copy out different records" "$tag.native.rec" "$tag.win32.rec"

    # Each build resumes from the other's record, and the native one from
    # its own.
    run "$tag.native-from-native" "${native_host[0]}" --load-record "$tag.native.rec" \
      "${native_host[1]}" "$doc"
    run "$tag.native-from-win32" "${native_host[0]}" --load-record "$tag.win32.rec" \
      "${native_host[1]}" "$doc"
    run "$tag.win32-from-native" "${win32_host[@]:0:2}" --load-record "$tag.native.rec" \
      "${win32_host[2]}" "$doc"
    same "$doc stop $k: the native build resumes a Windows record differently" \
      "$tag.native-from-native" "$tag.native-from-win32"
    same "$doc stop $k: the Windows build resumes a native record differently" \
      "$tag.native-from-native" "$tag.win32-from-native"
    if ! grep -q -x 'EmitBreak(2, 0)' "$tag.native-from-win32"; then
      fail "$doc stop $k: the resumed decode does not reach the end of the data"
    fi

    # A record copied out of the Windows build goes on exactly as the
    # in-process resume of the same stop.
    run "$tag.resumed" "${native_host[0]}" --load-record "$tag.win32.rec" --resume-at-breaks \
      "${native_host[1]}" "$doc"
    after_stop "$work/native.resume" "$doc" "$k" >"$tag.expected"
    tail -n +2 "$tag.resumed" | sed -E 's/^# stop [0-9]+ at/# stop at/' >"$tag.actual"
    same "$doc stop $k: resuming from the copied record differs from the in-process resume" \
      "$tag.expected" "$tag.actual"
    records=$((records + 1))
  done
done
if [ "$records" -eq 0 ]; then
  fail "no corpus document stopped at a break"
fi

if [ $failures -ne 0 ]; then
  echo "cross-build: $failures checks failed" >&2
  exit 1
fi
echo "cross-build: ${#docs[@]} documents trace alike on both builds; $records records resume across them"
