// The files an analysis writes beside its input besides the appended
// reports: the adviser's exports and its page. The launcher removes them
// when an analysis starts, the adviser when it cannot write them all.
#pragma once

namespace mokaru {

inline constexpr const char* exportsuffixes[] = {".meme",       ".transfac",    ".sites.bed",    ".sites.gff",
                                                 ".motifs.tsv", ".motifs.json", ".dyads.tsv",    ".known.tsv",
                                                 ".answer.tsv", ".summary.html"};

// The JASPAR taxonomic groups of the shipped matrices, which --taxon names.
inline constexpr const char* jaspargroups[] = {"fungi",  "insects",      "nematodes",
                                               "plants", "urochordates", "vertebrates"};

}  // namespace mokaru
