#!/usr/bin/python3
"""Reads an analysis's motif files back with Biopython and checks that they
agree with each other: MEME probabilities, TRANSFAC counts and the JSON
table describe the same matrices, in the same order, ranked by E-value.
Prints "ok" or the first disagreement; exit status 0 or 1."""
import json
import sys

from Bio import motifs


def fail(message):
    print(message)
    sys.exit(1)


def main(prefix):
    with open(prefix + ".motifs.json") as f:
        table = json.load(f)
    with open(prefix + ".meme") as f:
        meme = motifs.parse(f, "minimal")
    with open(prefix + ".transfac") as f:
        transfac = motifs.parse(f, "transfac")
    rows = table["motifs"]
    if not (len(rows) == len(meme) == len(transfac)):
        fail("motif counts differ: json %d meme %d transfac %d" % (len(rows), len(meme), len(transfac)))
    evalues = [r["e_value"] for r in rows]
    if evalues != sorted(evalues):
        fail("not ranked by E-value: %s" % evalues)
    for row, m, t in zip(rows, meme, transfac):
        if m.name != row["consensus"] or t["ID"] != row["consensus"]:
            fail("names differ: %s %s %s" % (row["consensus"], m.name, t["ID"]))
        if len(m) != row["W"] or len(t) != row["W"]:
            fail("widths differ for %s" % row["consensus"])
        total = sum(row["counts"][0])
        # A dyad's spacer columns are uniform, whatever their counts.
        dyad = row.get("dyad")
        gap = range(dyad["word"], dyad["word"] + dyad["spacer"]) if dyad else range(0)
        for j, counts in enumerate(row["counts"]):
            for b, letter in enumerate("ACGT"):
                if t.counts[letter][j] != counts[b]:
                    fail("TRANSFAC count differs for %s" % row["consensus"])
                expected = 0.25 if j in gap else counts[b] / total
                if abs(m.pwm[letter][j] - expected) > 1e-6:
                    fail("MEME probability differs for %s" % row["consensus"])
        if abs(float(m.evalue) - row["e_value"]) > 0.01 * row["e_value"] + 1e-300:
            fail("MEME E-value differs for %s" % row["consensus"])
    print("ok")


main(sys.argv[1])
