#!/usr/bin/env bash
# Installs what the build, the run command and the tests need: the Debian
# packages of scripts/packages.txt that are missing, and the pinned npm
# packages, unpacked into a cache directory outside the clone. Idempotent.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deps_dir=${BRIX_DEPS_DIR:-/var/cache/brix-deps}

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done < "$here/packages.txt"
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages: name, version, directory under the cache. Only their files are
# used (schema files, prebuilt libraries); nothing is installed globally.
fetch_npm() {
  local name=$1 version=$2 dir=$3
  local target="$deps_dir/$dir"
  [[ -f "$target/.version" && "$(cat "$target/.version")" == "$version" ]] && return 0
  echo "setup: fetching npm package $name@$version"
  local tmp
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$name@$version" >/dev/null)
  rm -rf "$target"
  mkdir -p "$target"
  tar xzf "$tmp"/*.tgz -C "$target" --strip-components=1
  echo "$version" > "$target/.version"
  rm -rf "$tmp"
}
mkdir -p "$deps_dir"
fetch_npm google-proto-files 5.0.3 google-proto-files
