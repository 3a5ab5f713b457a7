#!/usr/bin/env bash
# Remakes the embedded images resources/images/*.png from their sources resources/art/*.svg.
# Needs librsvg2-bin, python3 and the DejaVu fonts (scripts/setup.sh installs them). The PNGs are
# committed, so a build never runs this.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The labels are set in DejaVu Sans (Condensed) Bold; a fallback font would silently change the artwork.
for font in "DejaVu Sans:bold" "DejaVu Sans Condensed:bold"; do
    case "$(fc-match -f '%{file}' "$font")" in
        */DejaVuSans-Bold.ttf | */DejaVuSansCondensed-Bold.ttf) ;;
        *) echo "missing font $font: install fonts-dejavu-core and fonts-dejavu-extra" >&2; exit 1 ;;
    esac
done

render()
{
    local name="$1" type="$2" size="$3"
    shift 3
    rsvg-convert --format=png "$root/resources/art/$name.svg" -o "$work/$name.png"
    python3 "$root/scripts/finish-png.py" "$work/$name.png" "$root/resources/images/$name.png" \
        --type "$type" --size "$size" "$@"
    echo "resources/images/$name.png"
}

render background rgb 512x640
render knob rgba 74x296
render pin-thumb rgba 28x74
render enable rgba 44x88 --opaque
render reset rgb 86x64
render logo rgba 289x50
render digit-strip rgba 16x242 --glyph-cells
render decimal-point rgba 8x22 --dot
