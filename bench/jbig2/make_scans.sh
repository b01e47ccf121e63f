#!/bin/sh
# Writes printed-and-scanned pages into $1/scans (default: ./scans): text
# rendered with the Debian fonts, then degraded the way a scanner or copier
# degrades it (slight rotation, blur, noise, threshold). The same bytes on
# every machine with ImageMagick 6 (fixed noise seeds).
#   fax200     small print (DejaVu Sans 7 pt) at 200 dpi, 1654x2339
#   scan300    9 pt DejaVu Serif at 300 dpi, 2480x3508
#   copy300    10 pt DejaVu Serif at 300 dpi, photocopied twice (two
#              generations of blur, noise and threshold)
# Each page is written as 1-bit BMP (BMP3) and CCITT G4 TIFF.
# The text: en_para.txt of the shared page script ($2, default: the
# folder made by jbig2-pages.sh, /tmp/jbig2-bench-pages/pages).
# Needs: ImageMagick 6 (/usr/bin/convert), fonts-dejavu-core, coreutils.
set -eu
OUT=${1:-.}
TEXT=${2:-/tmp/jbig2-bench-pages/pages}/en_para.txt
[ -f "$TEXT" ] || { echo "text not found: $TEXT" >&2; exit 1; }
mkdir -p "$OUT/scans"
cd "$OUT/scans"
C=/usr/bin/convert
export LC_ALL=C.UTF-8

# $1 columns, $2 lines: the paragraphs (twice over), indented and wrapped
text() { { cat "$TEXT"; cat "$TEXT"; } | sed 's/^/    /' | fold -s -w "$1" | sed 's/ *$//' | head -n "$2"; }

bilevel() { # $1 grey input, $2 output base name, $3 dpi
  $C "$1" -threshold 50% -type Bilevel -depth 1 -units PixelsPerInch -density "$3" "$2.png"
  $C "$2.png" -type Bilevel -depth 1 -units PixelsPerInch -density "$3" BMP3:"$2.bmp"
  $C "$2.png" -type Bilevel -depth 1 -units PixelsPerInch -density "$3" -compress Group4 "$2.tif"
  rm -f "$2.png"
}

# small print at fax resolution: 7 pt at 200 dpi (x-height about 8 px)
text 120 88 > fax200.txt
$C -size 1654x2339 xc:white -density 200 -font DejaVu-Sans -pointsize 7 -fill black \
   -annotate +120+150 "$(cat fax200.txt)" -colorspace Gray \
   -background white -rotate 0.35 -gravity center -extent 1654x2339 +repage \
   -seed 2001 -blur 0x0.7 -attenuate 0.4 +noise Gaussian fax200_grey.png
bilevel fax200_grey.png fax200 200

# 9 pt at 300 dpi
text 96 72 > scan300.txt
$C -size 2480x3508 xc:white -density 300 -font DejaVu-Serif -pointsize 9 -fill black \
   -interline-spacing 2 -annotate +260+260 "$(cat scan300.txt)" -colorspace Gray \
   -background white -rotate -0.25 -gravity center -extent 2480x3508 +repage \
   -seed 3001 -blur 0x0.8 -attenuate 0.4 +noise Gaussian scan300_grey.png
bilevel scan300_grey.png scan300 300

# photocopy of a photocopy: 10 pt at 300 dpi, two generations
text 84 60 > copy300.txt
$C -size 2480x3508 xc:white -density 300 -font DejaVu-Serif -pointsize 10 -fill black \
   -interline-spacing 1 -annotate +300+300 "$(cat copy300.txt)" -colorspace Gray \
   -seed 4001 -blur 0x0.7 -attenuate 0.3 +noise Gaussian -threshold 50% \
   -background white -rotate 0.2 -gravity center -extent 2480x3508 +repage \
   -seed 4002 -blur 0x0.9 -attenuate 0.4 +noise Gaussian copy300_grey.png
bilevel copy300_grey.png copy300 300

rm -f fax200_grey.png scan300_grey.png copy300_grey.png fax200.txt scan300.txt copy300.txt
ls -l fax200.bmp fax200.tif scan300.bmp scan300.tif copy300.bmp copy300.tif
