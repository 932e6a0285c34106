#!/usr/bin/env bash
# The capture program's layers include only downwards: base, the platform's
# interfaces, pipeline, take, frontend; the real services and the doubles
# (platform/<folder>/) only from the entry, from each other and from tests.
# Prints every include that breaks the rule and fails if there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/../../encoded-capture}"

interfaces='platform/[a-z0-9_]+\.hpp'
allowed() {
  case "$1" in
    base/*) echo 'base/' ;;
    platform/*/*) echo "base/|platform/" ;;
    platform/*) echo "base/|$interfaces" ;;
    pipeline/*) echo "base/|$interfaces|pipeline/" ;;
    take/*) echo "base/|$interfaces|pipeline/|take/" ;;
    frontend/*) echo "base/|$interfaces|pipeline/|take/|frontend/" ;;
    *) echo '.' ;;
  esac
}

broken=0
while IFS= read -r file; do
  pattern="^($(allowed "$file"))"
  while IFS= read -r included; do
    if ! [[ "$included" =~ $pattern ]]; then
      echo "$file includes $included"
      broken=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find base platform pipeline take frontend -name '*.cpp' -o -name '*.hpp' | sort)
# Nothing above the platform reads JSON of the platform's making.
if grep -l 'nlohmann' platform/*.hpp; then broken=1; fi
exit "$broken"
