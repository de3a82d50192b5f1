#!/usr/bin/env bash
# Renders the application icon from its SVG source into a hicolor icon tree:
#   render_icons.sh SOURCE.svg OUTPUT_DIR ICON_NAME
# gives OUTPUT_DIR/hicolor/{32x32,128x128,128x128@2}/apps/ICON_NAME.png and
# OUTPUT_DIR/hicolor/scalable/apps/ICON_NAME.svg.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 SOURCE.svg OUTPUT_DIR ICON_NAME" >&2
  exit 2
fi
source_svg="$1"
out="$2/hicolor"
name="$3"

# folder pixels: the @2 folder holds the double-density picture of its size.
for entry in "32x32 32" "128x128 128" "128x128@2 256"; do
  read -r folder pixels <<<"$entry"
  mkdir -p "$out/$folder/apps"
  tmp="$out/$folder/apps/.$name.png.tmp"
  rsvg-convert --width "$pixels" --height "$pixels" --format png --output "$tmp" "$source_svg"
  mv -f "$tmp" "$out/$folder/apps/$name.png"
done
mkdir -p "$out/scalable/apps"
cp -f "$source_svg" "$out/scalable/apps/$name.svg"
