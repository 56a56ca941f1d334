#!/usr/bin/env bash
# Checks the macwp manual page against the command's own --help, so that
# the two cannot drift: every option that one names, the other names too.
# The page must also format without a warning.  Run by ctest as
# macwp_man_page.
#
#   scripts/man-check.sh MACWP_COMMAND MAN_PAGE
set -euo pipefail
command=$1
page=$2

fail() { echo "man check: $*" >&2; exit 1; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff cannot format $page"
[ -z "$warnings" ] || fail "$page: $warnings"

help=$("$command" --help) || fail "$command --help failed"
text=$(groff -man -Tascii -P-c -P-b -P-u -P-o "$page" 2>/dev/null)

# Options as they are written: --long-name, and -x where it stands alone.
options() {
  grep -oE -- '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z0-9-]*' |
    sed -E 's/^[^-]*//' | grep -E -- '^(--[A-Za-z][A-Za-z0-9-]+|-[A-Za-z])$' | sort -u
}
help_options=$(options <<<"$help")
page_options=$(options <<<"$text")
[ -n "$help_options" ] || fail "no option found in --help"

missing=$(comm -23 <(echo "$help_options") <(echo "$page_options"))
extra=$(comm -13 <(echo "$help_options") <(echo "$page_options"))
[ -z "$missing" ] || fail "options in --help but not in the man page:" $missing
[ -z "$extra" ] || fail "options in the man page but not in --help:" $extra
echo "man check: $(wc -l <<<"$help_options") options, the same in --help and the man page"
