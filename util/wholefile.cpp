/*
 * Reads the whole file in binary mode through its stream buffer into one string.
 */
#include "util/wholefile.h"

#include <fstream>
#include <sstream>

namespace corvana {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace corvana
