// Saves a 100-line job list over and over, alternating two contents, until killed.
#include <string>
#include <vector>

#include "platform/linesfile.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    std::vector<std::string> a(100), b(100);
    for (int i = 0; i < 100; ++i) {
        a[i] = "1,0,0,0,0,0,0,0,0,0,0,0,0,10:00:00,/bin/a,arg,note A " + std::to_string(i);
        b[i] = "0,1,1,1,1,1,1,1,1,1,1,1,9,23:59:59,/bin/bbbbbbbb,argument B,note B " +
               std::to_string(i);
    }
    for (unsigned n = 0;; ++n)
        qd::SaveLinesToFile(argv[1], n % 2 ? b : a);
}
