#!/usr/bin/env bash
# Builds the Debian package from the profile-guided Release build and checks
# it: lintian (installed when missing) must find nothing beyond the
# overrides the package ships, and the packaged brevar must restore what it
# compressed.
#
#   scripts/package.sh [folder]    build folder, default build-release; the
#                                  package lands in it as brevar_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh lintian
dir=${1:-build-release}

scripts/build-release.sh "$dir"
rm -f "$dir"/brevar_*.deb
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/brevar_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "== lintian"
lintian --info --display-info --pedantic --fail-on error,warning,info,pedantic "$deb"

echo "== packaged brevar"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
brevar=$work/root/usr/bin/brevar
"$brevar" e README.md "$work/packed" 2>/dev/null
"$brevar" d "$work/packed" "$work/restored" 2>/dev/null
cmp README.md "$work/restored"
echo "package ok: $deb"
