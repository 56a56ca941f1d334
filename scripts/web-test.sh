#!/usr/bin/env bash
# The browser page against the native command, in headless Chromium.
#   scripts/web-test.sh [NATIVE_BUILD_DIR] [WEB_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(cd "${1:-build}" && pwd)
web=${2:-build-web}
bash scripts/build-web.sh "$web"
# The browser driver, from the npm registry (the browser is the system's).
drivers="$PWD/$web/test-drivers"
mkdir -p "$drivers"
cp tests/web/package.json "$drivers/"
(cd "$drivers" && npm install --silent --no-audit --no-fund >/dev/null)
cp tests/web/web_test.mjs "$drivers/web_test.mjs"
# Documents and what the command writes for each.
expected=$(mktemp -d)
trap 'rm -rf "$expected"' EXIT
cp samples/*.wp "$expected/"
for f in fuzz/corpus/document/*; do cp "$f" "$expected/$(basename "$f")"; done
# A damaged letter: the closing byte of one of its groups is wrong.
python3 - "$expected/damaged.wp" <<'PY'
import sys
data = bytearray(open("samples/letter.wp", "rb").read())
at = next(i for i in range(len(data) - 3) if data[i] == 0xFB and data[i + 3] == 0xFB)
data[at + 3] = 0x00
open(sys.argv[1], "wb").write(data)
PY
printf '\211PNG\r\n\032\n\000\000\000\rIHDR\000\000\000\001\000\000\000\001\010\006\000\000\000\037\025\304\211' > "$expected/picture.png"
formats=$(node -e 'console.log("text html events md docx odt")')
for doc in "$expected"/*; do
  name=$(basename "$doc")
  case "$name" in *.*.*|*.png) continue ;; esac
  for format in $formats; do
    "$native/bin/macwp" "$format" "$doc" -o "$doc.$format" 2>/dev/null || [ -s "$doc.$format" ] || rm -f "$doc.$format"
  done
done
for doc in "$expected"/*.wp; do
  "$native/bin/macwp" identify --json "$doc" > "$doc.identify.json" || true
  "$native/bin/macwp" info --json "$doc" > "$doc.info.json" 2>/dev/null || rm -f "$doc.info.json"
done
node "$drivers/web_test.mjs" "$PWD/$web/page" "$expected"
