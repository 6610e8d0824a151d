// The file arguments of a driver operation in the driver tests: one argument holding the
// names as a list.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "archiver/options.h"

namespace qd::arctest {

inline TFileArgs Files(std::vector<std::string> names) {
    return TFileArgs{TFileArg{std::move(names)}};
}

} // namespace qd::arctest
