#!/usr/bin/env bash
# The Python module: installed offline into a fresh environment made with
# Debian's Python, then its tests, against the command of build/.
#   scripts/python-test.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
python=/usr/bin/python3
env=$(mktemp -d)
trap 'rm -rf "$env"' EXIT
"$python" -m venv --system-site-packages "$env/venv"
"$env/venv/bin/pip" install -q --no-index --no-build-isolation ./python
# From outside the tree, so that the installed package is the one imported.
cd "$env"
MACWP_COMMAND="$build/bin/macwp" "$env/venv/bin/python" -m pytest -q -p no:cacheprovider "$OLDPWD/python/tests"
