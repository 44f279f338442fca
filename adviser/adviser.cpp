// adviser: groups the motifs of an analysis and advises the interesting ones.
#include <cstdio>

#include "advicedriver.h"

int main(int argc, char** argv) { return adviser::runadviser(argc, argv, stderr); }
