// Small questions about the file system and paths, asked in several places.
#pragma once
#include <string>
#include <vector>

namespace mokaru {

// Whether `path` names a regular file (links followed); false on any error.
bool isfile(const std::string& path);

// The non-empty parts of a list separated by ":", in order.
std::vector<std::string> splitpath(const std::string& list);

// The path of this process's own executable, empty when it cannot be read.
std::string selfpath();

}  // namespace mokaru
