#!/usr/bin/env bash
# Fetches what the Windows build needs that Debian ships only for Linux, into
# a folder of the build (kept between runs):
#   pugixml  Debian's own source package of the version installed for Linux,
#            fetched with `apt-get source` through a private apt folder whose
#            only entries are deb-src twins of the system's deb entries (the
#            system's apt configuration is left untouched); apt checks the
#            files against the signed release.
#   CLI11    the headers Debian installs (header-only), copied so the cross
#            build never searches the Linux include folder.
# GoogleTest is built from /usr/src/googletest by the build itself.
#
#   scripts/windows-deps.sh <folder>
set -euo pipefail
DEPS=${1:?usage: windows-deps.sh <folder>}
mkdir -p "$DEPS"
DEPS=$(cd "$DEPS" && pwd)

fetch_pugixml() {
  local version
  version=$(dpkg-query -W -f='${source:Version}' libpugixml-dev)
  local upstream=${version%-*}
  upstream=${upstream#*:}
  local stamp="$DEPS/pugixml/.version"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then return 0; fi

  local apt="$DEPS/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/download"
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' | sort -u |
    while read -r uri release component; do
      echo "deb-src $uri $release $component"
    done > "$apt/sources.list"
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
                 -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
  apt-get "${options[@]}" -qq update
  (cd "$apt/download" && apt-get "${options[@]}" -qq --download-only source "pugixml=$version")

  local orig
  orig=$(ls "$apt/download"/pugixml_"$upstream".orig.tar.* | head -n 1)
  rm -rf "$DEPS/pugixml"
  mkdir -p "$DEPS/pugixml"
  tar -xf "$orig" -C "$DEPS/pugixml" --strip-components=1
  echo "$version" > "$stamp"
}

copy_cli11() {
  rm -rf "$DEPS/cli11"
  mkdir -p "$DEPS/cli11/include"
  cp -r /usr/include/CLI "$DEPS/cli11/include/"
}

fetch_pugixml
copy_cli11
echo "Windows dependencies in $DEPS: pugixml $(cat "$DEPS/pugixml/.version"), CLI11 $(dpkg-query -W -f='${Version}' libcli11-dev)"
