#!/usr/bin/env bash
# Checks that the demo program folder is a whole copy of the program folder: every file of the
# program folder stands in the demo folder with the same contents (the demo adds its test images).
# Usage: scripts/check-demo.sh <program folder> <demo folder>
set -euo pipefail
app=${1:?program folder}
demo=${2:?demo folder}
[ -d "$app" ] || { echo "no program folder $app" >&2; exit 1; }
[ -d "$demo" ] || { echo "no demo folder $demo" >&2; exit 1; }
bad=0
while IFS= read -r -d '' file; do
  rel=${file#"$app"/}
  if [ ! -e "$demo/$rel" ]; then
    echo "missing in the demo folder: $rel"
    bad=1
  elif ! cmp -s "$file" "$demo/$rel"; then
    echo "differs in the demo folder: $rel"
    bad=1
  fi
done < <(find "$app" -type f -print0)
if [ "$bad" -ne 0 ]; then
  echo "the demo folder $demo is not a copy of the program folder $app" >&2
  exit 1
fi
echo "demo folder: every file of the program folder is there"
