#!/usr/bin/env bash
# The browser test of mqdump --html, run by CTest:
#   run.sh WORK MQDUMP MAKE_FIXTURES MQSYNTH MQEDIT
# installs puppeteer-core into WORK with `npm ci` from the package-lock.json
# beside this script (no install scripts run; the lock pins every package
# by its checksum), writes the fixtures into WORK and runs page_test.js.
# Chromium is found on PATH (chromium, chromium-browser) or named by the
# environment setting CHROMIUM. Exits 77, which CTest reports as skipped,
# when node, npm, Chromium or the npm packages are missing.
set -euo pipefail
mkdir -p "$1"
work=$(cd "$1" && pwd)
mqdump=$2
make_fixtures=$3
mqsynth=$4
mqedit=$5
here=$(cd "$(dirname "$0")" && pwd)

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v node >/dev/null 2>&1 || skip "node is not installed (bash scripts/install-deps.sh nodejs npm chromium)"
command -v npm >/dev/null 2>&1 || skip "npm is not installed (bash scripts/install-deps.sh npm)"
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$chromium" ] || [ ! -x "$chromium" ]; then
  skip "Chromium is not installed (bash scripts/install-deps.sh chromium; or set CHROMIUM to its path)"
fi

if [ ! -d "$work/node_modules/puppeteer-core" ] || ! cmp -s "$here/package-lock.json" "$work/package-lock.json"; then
  rm -f "$work/package-lock.json"
  cp "$here/package.json" "$work/package.json"
  cp "$here/package-lock.json" "$work/package-lock.json.new"
  mv "$work/package-lock.json.new" "$work/package-lock.json"
  if ! (cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error); then
    rm -f "$work/package-lock.json"
    skip "npm ci could not install puppeteer-core into $work"
  fi
fi

"$make_fixtures" "$work" --largest
CHROMIUM="$chromium" NODE_PATH="$work/node_modules" node "$here/page_test.js" "$mqdump" "$work" \
  "$here/../fixtures/worked_example.mq" "$mqsynth" "$here/../fixtures/golden/hetro_tone.mq" "$mqedit"
