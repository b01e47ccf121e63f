# make_pages FOLDER COUNT WIDTH HEIGHT: COUNT black-and-white Group 4 text pages
# in FOLDER/bw and COUNT colour JPEG pages in FOLDER/colour (sourced by the
# run benchmarks, which need convert and python3).
# Ten distinct pages of each kind, copied to fill the folder. The
# black-and-white pages carry lines of text, as letters and forms do.
font=/usr/share/fonts/truetype/arphic/uming.ttc
make_pages() {  # folder count width height
  mkdir -p "$1/bw" "$1/colour"
  i=0
  while [ $i -lt 10 ]; do
    text=$(python3 -c "
import random
r = random.Random($i)
words = ['scan', 'page', 'letter', 'archive', 'record', '年', '文件', 'the', 'of', 'and',
         'document', '2019', 'number', 'section', '档案', '合同']
rows = int(($4 - 300) / 26)
print('\\n'.join(' '.join(r.choice(words) for _ in range(int($3 / 120))) for _ in range(rows)))")
    convert -density 200 -units PixelsPerInch -size "$3x$4" xc:white -fill black \
      -font "$font" -pointsize 11 -annotate +120+160 "$text" \
      -monochrome -compress Group4 "$1/bw/page$i.tif"
    convert -density 200 -units PixelsPerInch -size "$3x$4" "gradient:rgb($((i * 20)),80,160)-white" \
      -swirl $((90 + i * 20)) +noise Gaussian -quality 85 "$1/colour/page$i.jpg"
    i=$((i + 1))
  done
  n=10
  while [ $n -lt "$2" ]; do
    j=0
    while [ $j -lt 10 ] && [ $n -lt "$2" ]; do
      cp "$1/bw/page$j.tif" "$1/bw/copy$n.tif"
      cp "$1/colour/page$j.jpg" "$1/colour/copy$n.jpg"
      j=$((j + 1)); n=$((n + 1))
    done
  done
}
