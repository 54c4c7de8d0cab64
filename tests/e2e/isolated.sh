#!/usr/bin/env bash
# Runs one end-to-end test in a mount namespace of its own, where the folder
# of the install configuration (a fixed path) is an empty private file
# system: tests running at the same time never see each other's
# configuration, and the machine's own one is left untouched.
set -euo pipefail
folder=/etc/opt/varn
mkdir -p "$folder"
exec unshare --mount --propagation private -- \
  bash -c 'mount -t tmpfs -o mode=0755 brix-e2e "$0" && exec "$@"' "$folder" "$@"
