"""Gathers every sample's motif table into one table and an index page
that links each sample's results page, with its best motif, its three
closest known factors and the three known factors most enriched."""
import csv
import html
import os
import urllib.parse


def readtable(path):
    comments, rows = [], []
    with open(path, newline="") as f:
        lines = [line for line in f if line.strip()]
    comments = [line.rstrip("\n") for line in lines if line.startswith("#")]
    body = [line for line in lines if not line.startswith("#")]
    rows = list(csv.DictReader(body, delimiter="\t"))
    header = body[0].rstrip("\n").split("\t") if body else []
    return comments, header, rows


def enriched(table):
    """The three most enriched known factors beside a motif table, as HTML."""
    table = os.path.realpath(table)  # a sample's part of its input names its own files
    path = table[: -len(".motifs.tsv")] + ".known.tsv"
    if not os.path.exists(path):
        return "&mdash;"
    rows = readtable(path)[2][:3]
    return "<br>".join("%s <small>(q %s)</small>" % (html.escape(r["name"]), html.escape(r["q_value"]))
                       for r in rows) or "&mdash;"


def gather(names, tables, pages, tableout, indexout):
    header, everything, best = None, [], []
    for name, table in zip(names, tables):
        comments, columns, rows = readtable(table)
        header = header or columns
        for row in rows:
            everything.append([name] + [row.get(c, "") for c in header])
        sequences = rows[0]["sequences"] if rows else ""
        best.append((name, sequences, rows[0] if rows else None, len(rows), enriched(table)))
    with open(tableout, "w", newline="") as f:
        out = csv.writer(f, delimiter="\t", lineterminator="\n")
        out.writerow(["sample"] + (header or []))
        out.writerows(everything)
    outdir = os.path.dirname(indexout) or "."
    cells = []
    for (name, sequences, row, count, known), page in zip(best, pages):
        link = urllib.parse.quote(os.path.relpath(page, outdir))
        if row is None:
            cells.append("<tr><td><a href=\"%s\">%s</a></td><td class=\"num\">%s</td><td colspan=\"4\">no motif advised</td><td>%s</td></tr>"
                         % (link, html.escape(name), html.escape(sequences), known))
            continue
        # The three closest known factors of the best motif.
        factors = []
        for k in (1, 2, 3):
            match = row.get("match%d_name" % k, "")
            if match:
                factors.append("%s <small>(%s, %s)</small>" % (
                    html.escape(match), html.escape(row.get("match%d_id" % k, "")),
                    html.escape(row.get("match%d_similarity" % k, ""))))
        factor = "<br>".join(factors)
        cells.append(
            "<tr><td><a href=\"%s\">%s</a></td><td class=\"num\">%s</td><td class=\"oligo\">%s</td>"
            "<td class=\"num\">%s</td><td>%s</td><td class=\"num\">%d</td><td>%s</td></tr>"
            % (link, html.escape(name), html.escape(sequences), html.escape(row["consensus"]),
               html.escape(row["e_value"]), factor or "&mdash;", count, known))
    page = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Batch of %d analyses</title>
<style>
body{margin:0;font:15px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,Arial,sans-serif;color:#1d2330}
main{max-width:1000px;margin:0 auto;padding:20px 16px}
.wrap{overflow-x:auto;border:1px solid #d7dbe3;border-radius:8px}
table{border-collapse:collapse;width:100%%}th,td{padding:6px 10px;border-bottom:1px solid #d7dbe3;text-align:left;white-space:nowrap}
th{background:#f4f6f9}.num{text-align:right}.oligo{font-family:ui-monospace,Menlo,Consolas,monospace;font-weight:700}
a{color:#1f5fbf}
</style>
</head>
<body>
<main>
<h1>Batch of %d analyses</h1>
<p>Each sample's best motif family by E-value and its three closest known factors (JASPAR ID, similarity), and the three known factors most enriched in it (q-value); the sample links to its results page.
Every motif of every sample: <a href="summary.tsv">summary.tsv</a>.</p>
<div class="wrap"><table id="samples">
<thead><tr><th>Sample</th><th class="num">Sequences</th><th>Best motif</th><th class="num">E-value</th><th>Closest known factors</th><th class="num">Families</th><th>Known factors enriched</th></tr></thead>
<tbody>
%s
</tbody></table></div>
</main>
</body>
</html>
""" % (len(names), len(names), "\n".join(cells))
    with open(indexout, "w") as f:
        f.write(page)


gather(snakemake.params.names, snakemake.input.tables, snakemake.input.pages,
       snakemake.output.table, snakemake.output.index)
