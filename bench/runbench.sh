#!/usr/bin/env bash
# Whole motif-finder runs and whole analyses on generated promoter-like
# input: sequences of 500 bases from an order-2 Markov chain fitted to the
# shipped yeast promoters (fixed seed), scored with the shipped SC
# background. For every (W, e) of the large plan, on both strands and on one,
# wall and CPU time and peak memory at 1 and 2 threads (and all, when the
# machine has more), then the whole `large S` analysis; last the peak memory
# of a ChIP-sized `medium S` analysis (5,000 sequences of 5,000 bases, 4
# threads) and of each of its programs. Prints Markdown tables. Run from the
# repository root after `make`.
#   SIZES="100 300 1000"   numbers of sequences of the motif-finder runs
#                          (default; "" for none)
#   WHOLE="100 300 1000 3000 5000"  numbers of sequences of the whole
#                          analyses (large S and medium S), with the fitted
#                          exponent of their time from 1,000 up and the
#                          adviser's share
#   THREADS="1 2"          thread counts (default: 1, 2 and all)
#   LIMIT=600              skip a 1-thread run whose time is expected above
#                          LIMIT seconds (from the run at the smaller size,
#                          growing at most with the square of N)
#   CHIP=0                 leave out the ChIP-sized analysis (about 15 min)
#   SCAN=0                 leave out the scanner's throughput (100 Mb, 10 matrices)
#   STAGES=0               leave out the new stages timed alone (dyads, families)
#   HELDOUT=0              leave out the held-out test's cost (mokaru with and
#                          without it, medium S, 2 threads) and the calibration
#                          sweep (null sets through whole analyses, ~15 min)
#   ADVICE=path            the bench build's advicealone (the Makefile's bench
#                          target sets it): the specified advice timed alone,
#                          and so the stages beside it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
SIZES=${SIZES-"100 300 1000"}
WHOLE=${WHOLE-"100 300 1000 3000 5000"}
CHIP=${CHIP:-1}
SCAN=${SCAN:-1}
STAGES=${STAGES:-1}
HELDOUT=${HELDOUT:-1}
LIMIT=${LIMIT:-600}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/FreqFiles"
cp "$root"/FreqFiles/SC.*.freq "$work/FreqFiles/"
cp "$root"/mokaruTFBS.out "$root"/adviser.out "$root"/mokarulauncher.out "$root"/motifscan.out "$work/"
if [ -n "${ADVICE:-}" ]; then cp "$ADVICE" "$work/advicealone"; fi
ln -s "$root/motifs" "$work/motifs"  # the known factors the exports name motifs with
cd "$work"
# The inputs: gen<N>.fa for every size, and chip.fa (5,000 x 5,000) for the
# ChIP-sized analysis, all from one chain.
python3 - "$root/examples" "$CHIP" $(echo $SIZES $WHOLE $([ "$HELDOUT" = 1 ] && echo 100 1000) | tr ' ' '\n' | sort -un) <<'PY'
import glob, random, sys
from collections import Counter
random.seed(2026)
text = ""
for path in sorted(glob.glob(sys.argv[1] + "/*.fa")):
    text += "".join(l.strip().upper() for l in open(path) if not l.startswith(">")) + "N"
counts = Counter(text[i:i + 3] for i in range(len(text) - 2) if set(text[i:i + 3]) <= set("ACGT"))
def sequence(n):
    s = random.choice(["AT", "TA", "AA", "TT"])
    while len(s) < n:
        s += random.choices("ACGT", [counts[s[-2:] + b] + 1 for b in "ACGT"])[0]
    return s
for n in sys.argv[3:]:
    with open("gen%s.fa" % n, "w") as f:
        for i in range(int(n)):
            f.write(">p%d\n%s\n" % (i, sequence(500)))
if sys.argv[2] == "1":
    random.seed(2027)
    with open("chip.fa", "w") as f:
        for i in range(5000):
            f.write(">peak%d\n%s\n" % (i, sequence(5000)))
PY
# The processors a run may use: the affinity mask, capped by a cgroup quota.
cores=$(nproc)
if [ -r /sys/fs/cgroup/cpu.max ]; then
  read -r quota period < /sys/fs/cgroup/cpu.max
  [ "$quota" != max ] && cores=$(( (quota + period - 1) / period < cores ? (quota + period - 1) / period : cores ))
fi
threads="1 2"
[ "$cores" -gt 2 ] && threads="$threads $cores"
threads=${THREADS:-$threads}
measure() {  # threads, command...: prints "wall cpu peakMB"
  local t=$1; shift
  /usr/bin/time -f "%e %U %S %M" -o time.txt env MOKARU_THREADS="$t" "$@" >/dev/null 2>&1 || true
  awk '{ printf "%.1f %.1f %.0f\n", $1, $2 + $3, $4 / 1024 }' time.txt
}
median3() {  # threads, command...: prints the median wall time of three runs
  local t=$1; shift
  for k in 1 2 3; do
    /usr/bin/time -f "%e" -o time.txt env MOKARU_THREADS="$t" "$@" >/dev/null 2>&1 || true
    cat time.txt
  done | sort -n | sed -n 2p
}
echo "Machine: $cores cores; $(date -u +%Y-%m-%d)"
echo
echo "| N | run | threads | wall s | CPU s | peak MB | speed-up over 1 thread |"
echo "|---|---|---|---|---|---|---|"
declare -A serial
prev=""
for n in $SIZES; do
  ratio=$(awk -v p="${prev:-$n}" -v n="$n" 'BEGIN { print n / p }')
  for run in "-W 6 -e 1 -S" "-W 8 -e 2 -S" "-W 10 -e 3 -S" "-W 12 -e 4 -S" \
             "-W 6 -e 1" "-W 8 -e 2" "-W 10 -e 3" "-W 12 -e 4"; do
    key="$run"
    expected=""
    if [ -n "${serial[$key]:-}" ]; then
      # The cost grows at most with the square of the input: a run expected
      # to take longer than LIMIT is skipped, and its time estimated from the
      # last.
      expected=$(awk -v s="${serial[$key]}" -v r="$ratio" 'BEGIN { printf "%.0f", s * r * r }')
    fi
    base=""
    for t in $threads; do
      # Only 1-thread runs are skipped: the runs on several threads always
      # run.
      if [ "$t" = 1 ] && [ -n "$expected" ] && awk -v e="$expected" -v l="$LIMIT" 'BEGIN { exit !(e > l) }'; then
        echo "| $n | $run | $t | skipped (at most about $expected s) | | | |"
        continue
      fi
      rm -f gen$n.fa.*
      read -r wall cpu mem < <(measure "$t" ./mokaruTFBS.out -f gen$n.fa -O SC $run -R 50 -T 10)
      [ "$t" = 1 ] && base=$wall
      reference=${base:-$expected}
      up=$(awk -v b="$reference" -v w="$wall" -v est="${base:+measured}" \
        'BEGIN { if (b != "" && w > 0) printf "%.2f%s", b / w, (est == "" ? " (against the estimate)" : ""); else print "-" }')
      echo "| $n | $run | $t | $wall | $cpu | $mem | $up |"
    done
    serial[$key]=${base:-$expected}
  done
  prev=$n
done
echo
echo "| N | whole analysis | threads | wall s | CPU s | peak MB | speed-up over 1 thread |"
echo "|---|---|---|---|---|---|---|"
: > whole.txt  # plan threads N wall, for the fitted exponents
: > stages.txt  # N, whole large S and the adviser alone at 2 threads
for plan in "large S" "medium S"; do
  largeserial=""
  for n in $WHOLE; do
    [ -f gen$n.fa ] || continue
    base=""
    for t in $threads; do
      rm -f gen$n.fa.*
      if [ -n "$largeserial" ] && [ "$t" = 1 ] &&
         awk -v s="$largeserial" -v r="$(awk -v a="$n" -v b="$largeprev" 'BEGIN{print a/b}')" -v l="$LIMIT" \
           'BEGIN { exit !(s * r * r > l) }'; then
        echo "| $n | $plan | 1 | skipped | | | |"
        continue
      fi
      # shellcheck disable=SC2086
      read -r wall cpu mem < <(measure "$t" ./mokarulauncher.out gen$n.fa SC $plan)
      [ "$t" = 1 ] && base=$wall
      up=$(awk -v b="$base" -v w="$wall" 'BEGIN { if (b != "" && w > 0) printf "%.2f", b / w; else print "-" }')
      echo "| $n | $plan | $t | $wall | $cpu | $mem | $up |"
      echo "${plan// /_} $t $n $wall" >> whole.txt
      if [ "$plan" = "large S" ] && [ "$t" = 2 ] && [ "$n" -ge 1000 ]; then
        alone=$(median3 2 env MOKARU_SPECIES=SC ./adviser.out gen$n.fa S)
        advice=-
        if [ -x ./advicealone ]; then advice=$(median3 2 ./advicealone gen$n.fa S); fi
        echo "$n $wall $alone $advice" >> stages.txt
      fi
      if [ "$t" = 1 ]; then largeserial=$wall; largeprev=$n; fi
    done
  done
done
# How the wall time grows with N from 1,000 sequences up: the slope of log
# time against log N (least squares), per plan and thread count.
echo
echo "| whole analysis | threads | sizes | time grows as N^ |"
echo "|---|---|---|---|"
awk '$3 >= 1000 && $4 > 0 { k = $1 " " $2; n[k]++; x = log($3); y = log($4);
       sx[k] += x; sy[k] += y; sxx[k] += x * x; sxy[k] += x * y; sizes[k] = sizes[k] (sizes[k] == "" ? "" : ", ") $3 }
     END { for (k in n) if (n[k] >= 2) { split(k, f, " "); gsub("_", " ", f[1]);
       b = (n[k] * sxy[k] - sx[k] * sy[k]) / (n[k] * sxx[k] - sx[k] * sx[k]);
       printf "| %s | %s | %s | %.2f |\n", f[1], f[2], sizes[k], b } }' whole.txt | sort
# The stages beside the specified search (families, known factors,
# control, exports, page): the adviser run again on the motif list of the
# whole analysis, less its specified advice run alone (medians of three),
# against that analysis.
echo
echo "| N | large S, 2 threads: whole s | adviser alone s | its specified advice alone s | the stages beside it s | their share |"
echo "|---|---|---|---|---|---|"
awk '{ if ($4 == "-") printf "| %s | %s | %s | - | - | - |\n", $1, $2, $3;
       else printf "| %s | %s | %s | %s | %.2f | %.1f %% |\n", $1, $2, $3, $4, $3 - $4, 100 * ($3 - $4) / $2 }' stages.txt
if [ "$CHIP" = 1 ]; then
  echo
  echo "| 5,000 x 5,000 bases, 4 threads | wall s | CPU s | peak MB |"
  echo "|---|---|---|---|"
  for run in "-W 6 -e 1 -S" "-W 8 -e 2 -S" "-W 10 -e 3 -S"; do
    rm -f chip.fa.*
    read -r wall cpu mem < <(measure 4 ./mokaruTFBS.out -f chip.fa -O SC $run -R 50 -T 10)
    echo "| finder $run | $wall | $cpu | $mem |"
  done
  rm -f chip.fa.*
  read -r wall cpu mem < <(measure 4 ./mokarulauncher.out chip.fa SC medium S)
  echo "| whole medium S (peak: its largest program) | $wall | $cpu | $mem |"
  read -r wall cpu mem < <(measure 4 env MOKARU_SPECIES=SC ./adviser.out chip.fa S)
  echo "| adviser again, with its exports | $wall | $cpu | $mem |"
  for t in 4 8; do
    read -r wall cpu mem < <(measure $t env MOKARU_SPECIES=SC MOKARU_CENTRED=1 MOKARU_DYADS=1 MOKARU_DYAD_WORDS=3-5 \
      ./adviser.out chip.fa S)
    echo "| adviser with every stage (dyads 3-5, centrality), $t threads | $wall | $cpu | $mem |"
  done
fi
if [ "$STAGES" = 1 ]; then
  # The adviser's stages beside the specified advice, on gen1000.fa (made
  # when absent): the adviser alone without and with the dyad search; its
  # exports include the families' refinement and test.
  if [ ! -f gen1000.fa ]; then
    python3 -c "
import random
random.seed(2028)
with open('gen1000.fa','w') as f:
    for i in range(1000): f.write('>p%d\n%s\n' % (i, ''.join(random.choices('ACGT', [31, 19, 19, 31], k=500))))"
  fi
  rm -f gen1000.fa.*
  ./mokarulauncher.out gen1000.fa SC medium S >/dev/null 2>&1 || true
  echo
  echo "| 1,000 x 500, medium S, 2 threads | wall s | CPU s | peak MB |"
  echo "|---|---|---|---|"
  read -r wall cpu mem < <(measure 2 ./mokarulauncher.out gen1000.fa SC medium S)
  echo "| whole analysis | $wall | $cpu | $mem |"
  read -r wall cpu mem < <(measure 2 env MOKARU_SPECIES=SC ./adviser.out gen1000.fa S)
  echo "| adviser again: advice, families (refinement, scan of input and control), exports | $wall | $cpu | $mem |"
  read -r wall cpu mem < <(measure 2 env MOKARU_SPECIES=SC MOKARU_DYADS=1 MOKARU_DYAD_WORDS=3-3 ./adviser.out gen1000.fa S)
  echo "| adviser with the dyad search (triplets) | $wall | $cpu | $mem |"
fi
if [ "$SCAN" = 1 ]; then
  # 100 Mb in 10 records of the chain's letters, scanned with the first 10
  # JASPAR vertebrate matrices.
  python3 - <<'PY'
import random
random.seed(2029)
with open("scan.fa", "w") as f:
    for c in range(10):
        f.write(">chr%d\n" % c)
        s = "".join(random.choices("ACGT", [31, 19, 19, 31], k=10_000_000))
        for i in range(0, len(s), 60):
            f.write(s[i:i + 60] + "\n")
PY
  awk '/^AC /{n++} n<=10' "$root/motifs/JASPAR2024_CORE_nonredundant/JASPAR2024_CORE_vertebrates_non-redundant_pfms_transfac.txt" > ten.txt
  echo
  echo "| mokaru scan, 100 Mb, 10 matrices, both strands | threads | wall s | CPU s | peak MB | Mb/s |"
  echo "|---|---|---|---|---|---|"
  for t in $threads; do
    read -r wall cpu mem < <(measure "$t" ./motifscan.out ten.txt scan.fa -o scanned)
    echo "| p 1e-4 | $t | $wall | $cpu | $mem | $(awk -v w="$wall" 'BEGIN { printf "%.1f", 100 / w }') |"
  done
  # A loose threshold: tens of millions of hits, streamed to the files.
  read -r wall cpu mem < <(measure 2 ./motifscan.out ten.txt scan.fa --p 1e-2 -o scanned)
  echo "| p 1e-2 ($(wc -l < scanned.bed) hits) | 2 | $wall | $cpu | $mem | $(awk -v w="$wall" 'BEGIN { printf "%.1f", 100 / w }') |"
  rm -f scanned.*
  # Many matrices: 100,000 of 6 columns on 1 Mb.
  python3 - <<'PY'
import random
random.seed(2030)
with open("many.meme", "w") as f:
    f.write("MEME version 4\n\nALPHABET= ACGT\n\n")
    for k in range(100000):
        f.write("MOTIF m%d\nletter-probability matrix: alength= 4 w= 6\n" % k)
        for j in range(6):
            r = [random.random() + (3 if i == k % 4 else 0) for i in range(4)]
            f.write(" ".join("%.4f" % (x / sum(r)) for x in r) + "\n")
PY
  head -c 1020000 scan.fa > onemb.fa
  read -r wall cpu mem < <(measure 2 ./motifscan.out many.meme onemb.fa -o scanned)
  echo "| 100,000 matrices of 6 columns, 1 Mb | 2 | $wall | $cpu | $mem | - |"
fi
if [ "$HELDOUT" = 1 ]; then
  # What the held-out test adds: mokaru with it (cross-validation under 200
  # sequences, one hold-out above) and without it, one after the other.
  python3 - <<'PY'
import random
random.seed(2031)
def sequence(n):
    return "".join(random.choice("ACGT") for _ in range(n))
with open("peaks5000.fa", "w") as f:
    for i in range(5000):
        s = sequence(200)
        if random.random() < 0.4:
            at = random.randrange(60, 130)
            s = s[:at] + "TGACTCATGA" + s[at + 10:]
        f.write(">chr%d:%d-%d\n%s\n" % (i % 20 + 1, 1000 * i, 1000 * i + 200, s))
PY
  echo
  echo "| mokaru medium S, 2 threads | held-out test | wall s | without it s | added |"
  echo "|---|---|---|---|---|"
  for input in gen100.fa gen1000.fa peaks5000.fa; do
    timed() {
      local start end
      start=$(date +%s.%N)
      MOKARU_THREADS=2 MOKARU_FREQFILES="$root/FreqFiles" MOKARU_MOTIFS="$root/motifs" \
        "$root/mokaru" "$input" SC medium S "$@" >/dev/null 2>&1 || true
      end=$(date +%s.%N)
      awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
    }
    with=$(timed)
    how=$(grep -m1 '^# held-out test:' "$input.motifs.tsv" | sed 's/^# held-out test: //; s/:.*//')
    without=$(timed --no-heldout)
    echo "| $input | $how | $with | $without | $(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.0f %%", 100 * (a - b) / b }') |"
  done
  echo
  echo "Calibration (bench/calibration.py): null sets through whole analyses, the held-out E-value of their first row."
  echo
  mkdir -p "$work/calibration"
  python3 "$root/bench/calibration.py" --work "$work/calibration"
fi
