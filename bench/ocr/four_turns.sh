# Sourced by the orientation benches: four_turns FOLDER turns every page in
# FOLDER by 0, 90, 180 and 270 degrees clockwise, as NAME-rTURN.EXT.
four_turns() {
  (
    cd "$1"
    for f in *; do
      stem=${f%.*} ext=${f##*.}
      # A JPEG turned by ImageMagick is encoded again, and a faint page loses
      # its text to the second compression: JPEG pages are turned as PNG.
      if [ "$ext" = jpg ]; then convert "$f" "$stem.png" && rm "$f" && f=$stem.png ext=png; fi
      mv "$f" "$stem-r0.$ext"
      for turn in 90 180 270; do convert "$stem-r0.$ext" -rotate $turn "$stem-r$turn.$ext"; done
    done
  )
}
