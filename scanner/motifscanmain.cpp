// motifscan: scans sequences with the matrices of a MEME or TRANSFAC file.
#include <cstdio>

#include "guard.h"
#include "scancommand.h"

int main(int argc, char** argv) {
  return mokaru::runguarded([&] { return scanner::runscan(argc, argv, stdout, stderr); }, stderr,
                            "the sequences, or a group of the matrices' tables, do not fit in memory");
}
