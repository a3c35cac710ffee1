#!/usr/bin/env bash
# Makes docs/screenshot.png and docs/gallery-window.png: the window and its
# gallery on a fresh demo log in a scratch directory, painted offscreen.
set -euo pipefail
dir=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
# The build directory may be given relative to the source tree or absolute.
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$dir/app/kelvane-demo" make "$scratch"
mkdir -p "$root/docs"
QT_QPA_PLATFORM=offscreen "$dir/app/kelvane-demo" screenshot "$scratch" "$root/docs/screenshot.png"
QT_QPA_PLATFORM=offscreen "$dir/app/kelvane-demo" gallery "$scratch" "$root/docs/gallery-window.png"
echo "wrote docs/screenshot.png and docs/gallery-window.png"
