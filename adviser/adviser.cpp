// adviser: groups the motifs of an analysis and advises the interesting ones.
#include <cstdio>

#include "advicedriver.h"
#include "guard.h"

int main(int argc, char** argv) {
  return mokaru::runguarded([&] { return adviser::runadviser(argc, argv, stderr); }, stderr);
}
