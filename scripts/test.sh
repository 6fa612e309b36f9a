#!/usr/bin/env bash
# Sets everything up and runs every test: C++ (CTest), interface (vue-tsc, Vitest),
# browser end-to-end (Chromium) and desktop end-to-end (WebKitWebDriver under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR="${BUILD_DIR:-build}"

scripts/bootstrap.sh
scripts/build.sh

status=0
run_stage() {
  local name="$1"; shift
  echo "==> $name"
  if ! "$@"; then echo "FAILED: $name"; status=1; fi
}

run_stage "format and lint" scripts/lint.sh
run_stage "C++ tests" ctest --test-dir "$BUILD_DIR" --output-on-failure -j 2
run_stage "interface type check" bash -c "cd interface && npm run typecheck"
run_stage "interface tests" bash -c "cd interface && npm test"
run_stage "browser end-to-end" bash -c "cd e2e && npm run browser"
run_stage "desktop end-to-end" bash -c "cd e2e && npm run desktop"

exit $status
