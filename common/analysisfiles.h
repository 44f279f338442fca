// The files an analysis writes beside its input besides the appended
// reports: the adviser's exports and its page. The launcher removes them
// when an analysis starts, the adviser when it cannot write them all.
#pragma once

namespace mokaru {

// The one list of them: each file's suffix and what it holds, as the page's
// list of files says it. The adviser's exports write them (the page writes
// itself), in this order.
struct analysisfile {
  const char* suffix;
  const char* holds;
};
inline constexpr analysisfile exportfiles[] = {
    {".meme", "motifs, MEME format"},
    {".transfac", "motifs, TRANSFAC format"},
    {".motifs.tsv", "motif table (TSV)"},
    {".motifs.json", "motif table with sites (JSON)"},
    {".sites.bed", "sites (BED)"},
    {".sites.gff", "sites (GFF3)"},
    {".answer.tsv", "the answer: families and known clusters ranked together (TSV)"},
    {".known.tsv", "known factors enriched (TSV)"},
    {".dyads.tsv", "spaced dyads (TSV)"},
    {".summary.html", "this page"},
};

// The JASPAR taxonomic groups of the shipped matrices, which --taxon names.
inline constexpr const char* jaspargroups[] = {"fungi",  "insects",      "nematodes",
                                               "plants", "urochordates", "vertebrates"};

}  // namespace mokaru
