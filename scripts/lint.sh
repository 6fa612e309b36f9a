#!/usr/bin/env bash
# Fails on C++ that clang-format would change and on ESLint errors in the interface.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -co --exclude-standard '*.cpp' '*.hpp' '*.h' | xargs clang-format --dry-run -Werror
echo "C++ formatting: clean"

(cd interface && npm run lint)
echo "Interface lint: clean"
