// Not a test: the host's picture cutter of the seam-seal host tests. A host cuts its seal picture
// into slices itself; this program does it the way a host would, with the library's slicer.
// Usage: ql_test_slicer <picture> <slice file> <direction> <index> <count>; exit 0 when the slice
// was saved.
#include <cstdio>
#include <cstdlib>

#include "seal/picture.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s picture slice direction index count\n", argv[0]);
        return 2;
    }
    return ql::SlicePictureToGif(argv[2], argv[1], nullptr, std::atoi(argv[3]), std::atoi(argv[4]),
                                 std::atoi(argv[5])) == 0
               ? 0
               : 1;
}
