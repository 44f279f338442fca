#!/usr/bin/env python3
"""The yeast regulons through whole analyses: the rank and E-value of the
first row that holds the published site.

  python3 bench/regulons.py DIR [--programs BUILD] [--column heldout_e_value]
DIR holds <SET>_up800_noorf.fa files (the shipped examples/, or a folder of
all twelve). Prints a Markdown table.
"""
import argparse, os, subprocess, sys, tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SITES = {"PHO": ["CACGTK"], "GAL4": ["CGGNNNNNNNNNNNCCG"], "MET": ["TCACGTG", "AAACTGTGG"], "HAP": ["CCAAT"],
         "CAT8": ["CGGNNNNNNCCG"], "GCN": ["TGASTCA"], "HAP1": ["CGGNNNNNNCGG"], "INO": ["CATGTGAAAT"],
         "LEU3": ["CCGNNNNCGG"], "NIT": ["GATAA"], "PDR": ["TCCGCGGA"], "UME6": ["TAGCCGCCGA"]}
FACTORS = {"PHO": ["PHO4"], "GAL4": ["GAL4"], "MET": ["CBF1", "MET31", "MET32", "MET4"],
           "HAP": ["HAP2", "HAP3", "HAP4", "HAP5"], "CAT8": ["CAT8", "SIP4"], "GCN": ["GCN4"], "HAP1": ["HAP1"],
           "INO": ["INO2", "INO4"], "LEU3": ["LEU3"], "NIT": ["GLN3", "GAT1", "GZF3", "DAL80"],
           "PDR": ["PDR1", "PDR3"], "UME6": ["UME6"]}
IUPAC = {"A": "A", "C": "C", "G": "G", "T": "T", "R": "AG", "Y": "CT", "S": "CG", "W": "AT", "K": "GT", "M": "AC",
         "B": "CGT", "D": "AGT", "H": "ACT", "V": "ACG", "N": "ACGT"}


def revcomp(s):
    return s[::-1].translate(str.maketrans("ACGTRYSWKMBDHVN", "TGCAYRSWMKVHDBN"))


def tablerows(path):
    """The rows of one of the suite's tables as dicts by column, its # lines skipped; none when it is missing."""
    rows, header = [], None
    if not os.path.exists(path):
        return rows
    for line in open(path):
        if line.startswith("#"):
            continue
        cells = line.rstrip("\n").split("\t")
        if header is None:
            header = cells
        else:
            rows.append(dict(zip(header, cells)))
    return rows


def holds(consensus, site):
    """The consensus matches at least five (or all) of the site's named letters at some offset, none against
    (one against for a site of eight named letters or more)."""
    named = sum(c != "N" for c in site)
    need, allowed = min(5, named), 1 if named >= 8 else 0
    for s in (site, revcomp(site)):
        for off in range(-len(s) + 1, len(consensus)):
            matched, clashes = 0, 0
            for i, c in enumerate(s):
                j = off + i
                if j < 0 or j >= len(consensus) or c == "N":
                    continue
                if set(IUPAC[c]) & set(IUPAC.get(consensus[j], "ACGT")) == set(IUPAC[c]) or \
                        set(IUPAC.get(consensus[j], "ACGT")) <= set(IUPAC[c]):
                    matched += consensus[j] != "N"
                else:
                    clashes += 1
            if clashes <= allowed and matched >= need + clashes:
                return True
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--programs", default=ROOT)
    ap.add_argument("--column", default="heldout_e_value")
    ap.add_argument("--plan", default="medium S")
    args = ap.parse_args()
    env = dict(os.environ, MOKARU_FREQFILES=os.path.join(ROOT, "FreqFiles"), MOKARU_MOTIFS=os.path.join(ROOT, "motifs"))
    work = tempfile.mkdtemp(prefix="regulons.")
    print("| regulon | site | rows | site's row | its E | first row | first E | answer's first row |")
    print("|---|---|---|---|---|---|---|---|")
    firsts = answered = 0
    for name in sorted(SITES):
        path = os.path.join(args.folder, name + "_up800_noorf.fa")
        if not os.path.exists(path):
            continue
        fasta = os.path.join(work, os.path.basename(path))
        with open(path) as f, open(fasta, "w") as g:
            g.write(f.read())
        subprocess.run([os.path.join(args.programs, "mokaru"), fasta, "SC"] + args.plan.split(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        rows = tablerows(fasta + ".motifs.tsv")
        rank = next((k for k, r in enumerate(rows) if any(holds(r["consensus"], s) for s in SITES[name])), None)
        firsts += rank == 0
        answer = tablerows(fasta + ".answer.tsv")
        top = answer[0] if answer else None
        if top:
            answered += any(holds(top["consensus"], x) for x in SITES[name]) or \
                any(n.upper() in FACTORS[name] for n in top["names"].split(","))
        print("| %s | %s | %d | %s | %s | %s | %s | %s |" % (
            name, " ".join(SITES[name]), len(rows), "-" if rank is None else rank + 1,
            "-" if rank is None else rows[rank].get(args.column, ""), rows[0]["consensus"] if rows else "-",
            rows[0].get(args.column, "") if rows else "-",
            "%s (%s, E %s; %s)" % (top["consensus"], top["support"], top["e_value"], top["names"]) if top else "-"))
    print("\nThe site first in %d sets; the answer's first row the site or its factor in %d." % (firsts, answered))


if __name__ == "__main__":
    sys.exit(main())
