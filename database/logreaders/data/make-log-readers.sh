#!/bin/sh
# Regenerates log-readers.json, the catalogue of the generated log readers,
# with the shared extractor log-readers.py; run from anywhere. Never edit the
# JSON by hand: change the listings and run this again. The run fails,
# writing nothing, when the extractor's checks find a broken listing.
# BRIX_SHARED names the shared folder (default: ../shared beside the
# repository, or beside the folder of worktrees).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
shared=${BRIX_SHARED:-$root/../shared}
[ -d "$shared" ] || shared=$root/../../shared
listings=$shared/spec
python3 "$shared/tools/log-readers.py" \
    --enum "$listings/piece-03.md" --registrations "$listings/piece-15.md" --star-schema "$listings/piece-15.md" \
    --log-model "$root/database/logs/data/log-types.json" \
    -o "$here/log-readers.json" \
    "$listings/piece-17.md" "$listings/piece-18.md" "$listings/piece-19.md" "$listings/piece-20.md"
