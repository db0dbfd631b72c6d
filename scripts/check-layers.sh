#!/usr/bin/env bash
# Checks that every include inside ff/ points down the layers below, never
# up, and never sideways between the folders of one layer; and that only
# a storage's own folder includes its library's headers. Prints each
# include that breaks the order; exits 1 when there is one.
#   check-layers.sh [ROOT]   (ROOT: the checkout, by default this script's)
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"

# The layers of ff/, lowest first; the folders of one line are side by side.
layers=(
  "util"
  "dictionary"
  "engine"          # the storage-independent core
  "sqlite pg"       # the storages
  "routing"         # the engine: an alias routed to its storage
  "proto"
  "version"
  "server"
  "client"
)
# Headers of a storage's library, by the one folder that may include them.
declare -A library=(
  [sqlite]='<(sqlite3\.h|SQLiteCpp/)'
  [pg]='<(libpq-fe\.h|libpq/)'
)

declare -A rank
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do rank[$folder]=$i; done
done

bad=0
for dir in "$root"/ff/*/; do
  folder=$(basename "$dir")
  if [[ -z "${rank[$folder]+set}" ]]; then
    echo "ff/$folder: a folder with no layer (add it to scripts/check-layers.sh)"
    bad=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's#^[[:space:]]*\#[[:space:]]*include[[:space:]]*"ff/([^/"]+)/.*#\1#' <<<"$text")
    [[ "$target" == "$folder" ]] && continue
    where="${file#"$root"/}:$line"
    if [[ -z "${rank[$target]+set}" ]]; then
      echo "$where: includes ff/$target, which has no layer"
      bad=1
    elif (( rank[$target] > rank[$folder] )); then
      echo "$where: ff/$folder includes ff/$target, a layer above it"
      bad=1
    elif (( rank[$target] == rank[$folder] )); then
      echo "$where: ff/$folder includes ff/$target, beside it"
      bad=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"ff/' "$dir" || true)
  for owner in "${!library[@]}"; do
    [[ "$owner" == "$folder" ]] && continue
    while IFS= read -r hit; do
      echo "${hit#"$root"/}: ff/$folder includes a header of ff/$owner's library"
      bad=1
    done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*${library[$owner]}" "$dir" | cut -d: -f1,2 || true)
  done
done
if (( bad )); then
  echo "ff/: the includes above break the layer order (docs/architecture.md)"
  exit 1
fi
echo "ff/: every include points down"
