#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs of it: the
# program, a valid menu entry that declares no URL scheme, and the scalable icon it names.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/app.cobblewick.desktop

test -x "$prefix/bin/cobblewick" || { echo "no bin/cobblewick"; exit 1; }
test -f "$prefix/share/icons/hicolor/scalable/apps/app.cobblewick.svg" || { echo "no scalable icon"; exit 1; }
test -f "$entry" || { echo "no desktop entry"; exit 1; }
# Hints count as failures too.
report=$(desktop-file-validate "$entry" 2>&1) || { echo "$report"; exit 1; }
[ -z "$report" ] || { echo "$report"; exit 1; }
grep -qx 'Exec=cobblewick' "$entry" || { echo "unexpected Exec line"; exit 1; }
grep -qx 'Icon=app.cobblewick' "$entry" || { echo "unexpected Icon line"; exit 1; }
! grep -q '^MimeType=' "$entry" || { echo "the menu entry must not claim a URL scheme"; exit 1; }
echo "installed and valid"
