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
    names = []
    for row, m, t in zip(rows, meme, transfac):
        # MEME names are made unique with the rank; a family's matrix is its
        # refined probabilities, TRANSFAC's rows those times its sites.
        name = row["consensus"] if row["consensus"] not in names else "%s_%d" % (row["consensus"], row["erank"])
        names.append(row["consensus"])
        if m.name != name or t["ID"] != row["consensus"]:
            fail("names differ: %s %s %s" % (row["consensus"], m.name, t["ID"]))
        if len(m) != row["W"] or len(t) != row["W"]:
            fail("widths differ for %s" % row["consensus"])
        if "probabilities" in row:
            matrix = row["probabilities"]
            if row["seed"] != row["members"][0]["consensus"] or row["counts"] != row["members"][0]["counts"]:
                fail("the seed is not the first member for %s" % row["consensus"])
        else:
            total = sum(row["counts"][0])
            dyad = row.get("dyad")
            gap = range(dyad["word"], dyad["word"] + dyad["spacer"]) if dyad else range(0)
            matrix = [[0.25] * 4 if j in gap else [c / total for c in counts] for j, counts in enumerate(row["counts"])]
        # Biopython rebuilds MEME counts as probability x nsites, rounded.
        tolerance = 5e-6 + (2.0 / len(row["sites"]) if "probabilities" in row and row["sites"] else 0)
        for j, column in enumerate(matrix):
            tcolumn = sum(t.counts[letter][j] for letter in "ACGT")
            for b, letter in enumerate("ACGT"):
                if abs(t.counts[letter][j] / tcolumn - column[b]) > 2e-3:
                    fail("TRANSFAC count differs for %s" % row["consensus"])
                if abs(m.pwm[letter][j] - column[b]) > tolerance:
                    fail("MEME probability differs for %s" % row["consensus"])
        if abs(float(m.evalue) - row["e_value"]) > 0.01 * row["e_value"] + 1e-300:
            fail("MEME E-value differs for %s" % row["consensus"])
    print("ok")


main(sys.argv[1])
