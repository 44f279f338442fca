// The adviser's run: command line, inputs, grouping and the advice.
#pragma once
#include <cstdio>

namespace adviser {

// Exit status: 0 after the advice, 22 when the motif list holds no line, 1 on
// a failure (after its message).
int runadviser(int argc, const char* const* argv, std::FILE* err);

}  // namespace adviser
