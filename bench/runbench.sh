#!/usr/bin/env bash
# Times whole motif-finder runs on a generated input of 100 sequences of 500
# bases (fixed seed) with a uniform background, for W = 8, e = 2 and W = 10,
# e = 3, on one strand and on both. Run from the repository root after `make`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/FreqFiles"
cd "$work"
awk 'BEGIN {
  split("A C G T", l, " ");
  for (len = 6; len <= 8; len += 2) {
    f = sprintf("FreqFiles/UN.%d.freq", len); n = 4 ^ len;
    for (c = 0; c < n; c++) {
      s = ""; x = c;
      for (k = 0; k < len; k++) { s = l[x % 4 + 1] s; x = int(x / 4) }
      print s, 1 > f
    }
  }
  srand(7);
  for (i = 0; i < 100; i++) {
    printf(">seq%d\n", i) > "gen.fa"; s = "";
    for (j = 0; j < 500; j++) s = s l[int(rand() * 4) + 1];
    print s > "gen.fa"
  }
}' </dev/null
TIMEFORMAT='%U s user, %R s elapsed'
for args in "-W 8 -e 2" "-W 8 -e 2 -S" "-W 10 -e 3" "-W 10 -e 3 -S"; do
  printf '%-16s ' "$args"
  { time "$root/mokaruTFBS.out" -f gen.fa -O UN $args -R 50 2>/dev/null; } 2>&1
done
