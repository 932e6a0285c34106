#!/usr/bin/env bash
# Writes what the corpus's terminals show, as the programs print it in
# colour: DIR/files.ansi (`ls --color` and a `git diff`) and DIR/build.ansi
# (a compiler error and a log), each shorter than the terminals' 100 columns.
set -euo pipefail
dir=$1
mkdir -p "$dir"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

prompt() { printf '\033[1;32manna@build-07\033[0m:\033[1;34m~/src/atlas\033[0m$ %s\n' "$*"; }

mkdir -p project/{src,docs,build,.cache}
cd project
touch README.md CHANGELOG.md Makefile setup.cfg docs/index.rst src/main.c src/report_export.py
printf '#!/bin/sh\necho run\n' > run-tests.sh && chmod +x run-tests.sh
ln -s src/main.c main-link.c
tar czf release-2.8.0.tar.gz README.md
git init -q . && git config user.email a@example.org && git config user.name Anna
cat > src/report_export.py <<'PY'
from datetime import date, datetime

def parse_day(text):
    if not text:
        return date.today()
    return datetime.strptime(text, "%d.%m.%Y").date()

MAX_ROWS = 5000
PY
git add -A && git commit -qm "Report export"
{
  prompt ls --color -l
  LC_ALL=C ls --color=always -l --time-style=+%Y-%m-%d
  prompt ls --color -a
  LC_ALL=C ls --color=always -a -C -w 100
  sed -i 's/"%d.%m.%Y"/"%Y-%m-%d"/; s/MAX_ROWS = 5000/MAX_ROWS = 10_000  # was 5000/' src/report_export.py
  echo 'BASH_ARGV0="export-report"' >> src/report_export.py
  prompt git diff
  git -c color.ui=always diff
} > "$dir/files.ansi"

cat > broken.c <<'C'
#include <stdio.h>

int count_rows(const char *path) {
    FILE *f = fopen(path, "r");
    int rows = 0
    while (fgetc(f) != EOF) rows++;
    return rowz;
}
C
{
  prompt gcc -Wall -c broken.c
  gcc -fdiagnostics-color=always -Wall -c broken.c 2>&1 || true
  prompt tail -n 12 /var/log/atlas/server.log
  cat <<'LOG'
2024-03-15 09:14:02,117 INFO  [main] Starting atlas-server v2.8.0 (pid 48213)
2024-03-15 09:14:02,342 INFO  [db] Connected to postgres://db-01:5432/atlas
2024-03-15 09:14:03,001 WARN  [cache] Redis at 10.0.4.17:6379 slow: 412 ms
2024-03-15 09:14:05,876 INFO  [http] Listening on 0.0.0.0:8080
2024-03-15 09:15:11,204 ERROR [export] Failed to export report id=4412: timeout after 30s
2024-03-15 09:15:11,205 ERROR [export] at ReportExporter.rows(report_export.py:42)
2024-03-15 09:16:40,998 INFO  [auth] User anna.berg logged in from 192.168.1.20
2024-03-15 09:17:02,310 DEBUG [sched] Next run of cleanup_tmp in 3600s
LOG
} > "$dir/build.ansi"

# Tabs as the terminal shows them, for the cell grid of the truth.
for f in "$dir"/*.ansi; do
  expand "$f" > "$f.tmp" && mv "$f.tmp" "$f"
done
