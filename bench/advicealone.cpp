// The adviser's specified advice alone: the grouping, the advice and its
// reports, without the exports, the families, the known factors and the
// page that the adviser adds after them. The bench times it against the
// whole adviser to give the time of the stages beside the advice.
#include <cstdio>

#include "advicedriver.h"
#include "guard.h"

int main(int argc, char** argv) {
  return mokaru::runguarded([&] { return adviser::runadviser(argc, argv, stderr); }, stderr);
}
