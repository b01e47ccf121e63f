#!/bin/sh
# An upper bound for the merge step of a sharded run, before the merge itself
# exists: RECORDS log records of about 200 bytes in SHARDS record files (each
# shard's records in arbitrary order, as parallel workers and restarts leave
# them) are read, put in run order by their index (GNU sort, one thread) and
# written to one file. The real merge only has to order within a shard, since
# shards are contiguous ranges; a full sort is the pessimistic stand-in.
#
#   bench/cluster/merge_standin.sh [RECORDS] [SHARDS]   (defaults: 1000000 400)
#
# Prints the wall and CPU time of the sort and the records per second.
set -eu
records=${1:-1000000}
shards=${2:-400}
command -v python3 >/dev/null || { echo "missing python3 (scripts/setup-deps)" >&2; exit 1; }

work=$(mktemp -d /tmp/pixdoc_merge_standin.XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$records" "$shards" <<'EOF'
import os, random, sys
work, records, shards = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
per = -(-records // shards)
rng = random.Random(1)
for shard in range(shards):
    indices = list(range(shard * per, min(records, (shard + 1) * per)))
    rng.shuffle(indices)
    with open(os.path.join(work, f"shard{shard:04d}.records"), "w") as out:
        for i in indices:
            out.write(f"{i}\t2024-05-01 10:{i % 60:02d}:{i % 59:02d}\t/archive/box{i // 5000:04d}/"
                      f"folder{i // 100 % 50:02d}/scan{i:07d}.tif\t{3419205 - i % 1000}\t{392278 + i % 777}"
                      "\tqualified\tsettings-0\n")
EOF
bytes=$(cat "$work"/*.records | wc -c)
/usr/bin/time -f "%e %U %S %M" -o "$work/time" \
  env LC_ALL=C sort --parallel=1 -S 512M -t "$(printf '\t')" -k1,1n -o "$work/merged" "$work"/*.records
read -r wall user sys rss <"$work/time"
echo "$records records ($bytes bytes) in $shards files, sorted into one: wall $wall s," \
  "cpu $(echo "$user $sys" | awk '{ print $1 + $2 }') s, peak $rss KiB," \
  "$(echo "$records $wall" | awk '{ printf "%.0f", $1 / ($2 > 0 ? $2 : 0.01) }') records/s"
