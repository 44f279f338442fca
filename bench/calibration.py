#!/usr/bin/env python3
"""Null sets and planted sets through whole analyses: how often the first row
of a set without a site reaches an E-value of 0.05, 0.01 and 0.001, and where
a planted site ranks.

Run from the repository root after `make`:
  python3 bench/calibration.py [--quick] [--check] [--work DIR]
--quick takes the small sizes the test suite runs; --check exits 1 when the
first row of the null sets has E <= 0.05 in more than 10 % of them, when the
rows' E-values are smaller than they promise, or when a planted site is not
row 1 with E <= 0.01. Prints a Markdown table.
"""
import argparse, gzip, os, random, shutil, subprocess, sys, tempfile
from collections import Counter, defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import regulons as published  # noqa: E402 (the published sites and the table reader)


def readfasta(path):
    opener = gzip.open if path.endswith(".gz") else open
    records, name, seq = [], None, []
    with opener(path, "rt") as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                if name is not None:
                    records.append((name, "".join(seq).upper()))
                name, seq = line[1:], []
            elif line:
                seq.append(line)
    if name is not None:
        records.append((name, "".join(seq).upper()))
    return records


def writefasta(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">%s\n" % name)
            for i in range(0, len(seq), 60):
                f.write(seq[i:i + 60] + "\n")


def shuffle(seq, rnd):
    """A dinucleotide-preserving shuffle (Altschul-Erickson) of a run of ACGT."""
    if len(seq) < 3:
        return seq
    edges = defaultdict(list)
    for a, b in zip(seq, seq[1:]):
        edges[a].append(b)
    last = seq[-1]
    while True:
        # A random arborescence into the last letter, then the other edges shuffled.
        tree = {last: None}
        for v in edges:
            if v in tree:
                continue
            walk, u = [v], v
            while u not in tree:
                u = rnd.choice(edges[u]) if edges[u] else None
                if u is None:
                    break
                walk.append(u)
            if u is None:
                continue
            pass
        lastedge = {}
        ok = True
        for v in edges:
            if v == last:
                continue
            # the last edge out of v: a random edge of v that leads towards `last`
            lastedge[v] = None
        # Simple and correct: keep the last edge of each letter as in a
        # random walk order, retry until the walk uses every edge.
        lists = {v: list(e) for v, e in edges.items()}
        for v in lists:
            rnd.shuffle(lists[v])
        out, u = [seq[0]], seq[0]
        while lists.get(u):
            u = lists[u].pop()
            out.append(u)
        if len(out) == len(seq):
            return "".join(out)


def acgtruns(seq):
    runs, cur = [], ""
    for c in seq:
        if c in "ACGT":
            cur += c
        else:
            if cur:
                runs.append(cur)
            runs.append(c)
            cur = ""
    if cur:
        runs.append(cur)
    return runs


def shuffled(seq, rnd):
    return "".join(shuffle(r, rnd) if r[0] in "ACGT" else r for r in acgtruns(seq))


class chain:
    def __init__(self, seqs):
        self.counts = Counter()
        for s in seqs:
            for i in range(len(s) - 2):
                t = s[i:i + 3]
                if set(t) <= set("ACGT"):
                    self.counts[t] += 1

    def sequence(self, n, rnd):
        s = rnd.choice(["AT", "TA", "AA", "TT", "AC", "GT"])
        while len(s) < n:
            s += rnd.choices("ACGT", [self.counts[s[-2:] + b] + 1 for b in "ACGT"])[0]
        return s[:n]


def mutate(site, errors, rnd):
    s = list(site)
    for k in rnd.sample(range(len(s)), errors):
        s[k] = rnd.choice([b for b in "ACGT" if b != s[k]])
    return "".join(s)


def revcomp(s):
    return s[::-1].translate(str.maketrans("ACGT", "TGCA"))


def analyse(fasta, code, plan, env, programs):
    subprocess.run([os.path.join(programs, "mokaru"), fasta, code] + plan, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, check=False)
    known = [0, 0]  # matrices with q < 0.05, matrices tested
    for row in published.tablerows(fasta + ".known.tsv"):
        known[1] += 1
        q = row.get("q_value", "1")
        known[0] += q != "" and float(q) < 0.05
    return published.tablerows(fasta + ".motifs.tsv"), known


def evalue(row, column):
    text = row.get(column, "")
    if not text:
        return float("inf")
    try:
        return float(text)
    except ValueError:  # "3.2e-1145": smaller than a double
        return 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--work")
    ap.add_argument("--column", default="heldout_e_value")
    ap.add_argument("--plan", default="medium S")
    ap.add_argument("--programs", default=ROOT, help="the build whose mokaru is run")
    ap.add_argument("--regulons", default=os.path.join(ROOT, "examples"))
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="calibration.")
    if not args.work:
        import atexit
        atexit.register(shutil.rmtree, work, True)
    env = dict(os.environ)
    env["MOKARU_FREQFILES"] = os.path.join(ROOT, "FreqFiles")
    env["MOKARU_MOTIFS"] = os.path.join(ROOT, "motifs")
    env.setdefault("MOKARU_THREADS", "2")
    rnd = random.Random(2027)
    # Named as in the file (systematic name, gene), so that mokaru leaves them out of its control.
    named = [(" ".join(n.split()[:2]), s) for n, s in readfasta(os.path.join(ROOT, "FreqFiles", "SC.promoters.fa.gz"))
             if len(s) >= 100]
    promoters = [s for _, s in named]
    markov = chain(promoters)
    regulons = sorted(p for p in os.listdir(args.regulons) if p.endswith("_up800_noorf.fa"))
    plan = args.plan.split()
    if args.quick:
        sizes = [(5, 300), (5, 800), (10, 100), (10, 400), (20, 250), (40, 150)]
        repeats = 6
    else:
        sizes = [(5, 300), (5, 800), (10, 500), (20, 300), (50, 500), (100, 300), (300, 500), (1000, 300)]
        repeats = 12
    results = defaultdict(list)  # (kind, n, L) -> first-row E-values
    allrows = []
    knowns = defaultdict(lambda: [0, 0])
    count = 0

    def run(kind, records, code="SC"):
        nonlocal count
        count += 1
        fasta = os.path.join(work, "set%04d.fa" % count)
        writefasta(fasta, records)
        rows, known = analyse(fasta, code, plan, env, args.programs)
        knowns[kind][0] += known[0]
        knowns[kind][1] += known[1]
        for f in os.listdir(work):
            if f.startswith("set%04d.fa" % count):
                os.remove(os.path.join(work, f))
        return rows

    for n, L in sizes:
        reps = repeats if n <= 100 else max(2, repeats // 4)
        for r in range(reps):
            # Random promoters of the species, cut to L next to the gene.
            chosen = rnd.sample(range(len(promoters)), n)
            recs = [(named[k][0], promoters[k][-L:]) for k in chosen]
            kinds = [("promoters", recs),
                     ("order-2 chain", [("m%d" % k, markov.sequence(L, rnd)) for k in range(n)])]
            # The quick sweep shuffles the regulons of up to 26 promoters (not GCN's 38).
            small = [x for x in regulons if not args.quick or len(readfasta(os.path.join(args.regulons, x))) <= 26]
            if small and n <= 40:
                reg = readfasta(os.path.join(args.regulons, small[r % len(small)]))
                kinds.append(("shuffled regulon", [(nm.split()[0], shuffled(s, rnd)) for nm, s in reg]))
            for kind, records in kinds:
                rows = run(kind, records)
                key = (kind, len(records), L if kind != "shuffled regulon" else 800)
                first = min((evalue(x, args.column) for x in rows), default=float("inf"))
                results[key].append(first)
                allrows += [evalue(x, args.column) for x in rows]
    # Planted sites: a 10-mer with up to one mismatch in most sequences of an order-2 chain.
    planted = []
    for n, L, share in ([(10, 300, 0.8), (20, 500, 0.6)] if args.quick else [(10, 300, 0.8), (20, 500, 0.6), (50, 500, 0.5), (300, 300, 0.3)]):
        site = "".join(rnd.choice("ACGT") for _ in range(10))
        recs = []
        for k in range(n):
            s = markov.sequence(L, rnd)
            if rnd.random() < share:
                w = mutate(site, rnd.choice([0, 1]), rnd)
                if rnd.random() < 0.5:
                    w = revcomp(w)
                at = rnd.randrange(0, L - 10)
                s = s[:at] + w + s[at + 10:]
            recs.append(("s%d" % k, s))
        rows = run("planted", recs)
        best = rows[0] if rows else {}
        cons = best.get("consensus", "")
        found = any(site[i:i + 7] in cons or revcomp(site)[i:i + 7] in cons for i in range(4))
        planted.append((n, L, share, site, cons, evalue(best, args.column), found))

    # The shipped regulons whose sites are strong: their site first, E <= 0.01.
    strong = []
    for name in ("MET", "GCN", "UME6"):
        path = os.path.join(args.regulons, name + "_up800_noorf.fa")
        if os.path.exists(path):
            rows = run("regulon", [(nm.split()[0] + " " + " ".join(nm.split()[1:2]), s) for nm, s in readfasta(path)])
            best = rows[0] if rows else {}
            found = bool(best) and any(published.holds(best["consensus"], x) for x in published.SITES[name])
            strong.append((name, best.get("consensus", "-"), evalue(best, args.column), found))

    print("| null sets | sequences | bases | sets | first row E <= 0.05 | <= 0.01 | <= 0.001 |")
    print("|---|---|---|---|---|---|---|")
    firsts = []
    for key in sorted(results):
        v = results[key]
        firsts += v
        print("| %s | %d | %d | %d | %d | %d | %d |" % (key[0], key[1], key[2], len(v), sum(e <= 0.05 for e in v),
                                                   sum(e <= 0.01 for e in v), sum(e <= 0.001 for e in v)))
    total = len(firsts)
    f05 = sum(e <= 0.05 for e in firsts)
    print("| all | | | %d | %d (%.1f %%) | %d | %d |" % (total, f05, 100.0 * f05 / max(1, total),
                                                      sum(e <= 0.01 for e in firsts), sum(e <= 0.001 for e in firsts)))
    rows05 = sum(e <= 0.05 for e in allrows)
    print("\nRows of the null sets: %d, with E <= 0.05: %d (%.2f per set; an E-value promises at most 0.05)" %
          (len(allrows), rows05, rows05 / max(1, total)))
    print("\n| null sets | known matrices tested | with q < 0.05 |")
    print("|---|---|---|")
    for kind in sorted(k for k in knowns if k not in ("planted", "regulon")):
        a, b = knowns[kind]
        print("| %s | %d | %d (%.2f %%) |" % (kind, b, a, 100.0 * a / max(1, b)))
    print("\n| planted | sequences | bases | share | site | row 1 | its E | found |")
    print("|---|---|---|---|---|---|---|---|")
    for n, L, share, site, cons, e, found in planted:
        print("| planted | %d | %d | %.1f | %s | %s | %.3g | %s |" % (n, L, share, site, cons, e, "yes" if found else "no"))
    print("\n| regulon | row 1 | its E | the site |")
    print("|---|---|---|---|")
    for name, cons, e, found in strong:
        print("| %s | %s | %.3g | %s |" % (name, cons, e, "yes" if found else "no"))
    if args.check:
        bad = []
        if f05 > 0.10 * total:
            bad.append("first rows with E <= 0.05 in %d of %d null sets" % (f05, total))
        if rows05 > 0.10 * total + 2:
            bad.append("%d rows with E <= 0.05 over %d null sets" % (rows05, total))
        for kind in knowns:
            a, b = knowns[kind]
            if kind not in ("planted", "regulon") and a > 0.05 * b:
                bad.append("%s: %d of %d known matrices with q < 0.05" % (kind, a, b))
        for n, L, share, site, cons, e, found in planted:
            if not found or e > 0.01:
                bad.append("planted %s in %d x %d: row 1 %s, E %.3g" % (site, n, L, cons, e))
        for name, cons, e, found in strong:
            if not found or e > 0.01:
                bad.append("regulon %s: row 1 %s, E %.3g" % (name, cons, e))
        if bad:
            print("\n" + "\n".join(bad))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
