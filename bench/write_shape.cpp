// Writes a text of one shape of line (line_shapes.hpp) to a file, for the
// probes that run the real program over it:
//   vurn_write_shape SHAPE SIZE FILE
// prints the number of lines the program will count in it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench_data.hpp"
#include "line_shapes.hpp"

int main(int argc, char** argv) {
    using namespace vurn::bench;
    const LineShape* shape = argc == 4 ? find_line_shape(argv[1]) : nullptr;
    if (!shape) {
        std::fprintf(stderr, "usage: vurn_write_shape yes|empty|seq|log100|one_line SIZE FILE\n");
        return 2;
    }
    try {
        const std::string text = shape->make(std::strtoull(argv[2], nullptr, 10));
        write_file(argv[3], text);
        std::printf("%zu\n", count_lines(text));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vurn_write_shape: %s\n", e.what());
        return 1;
    }
}
