// Runs each dispatch-shape program through its first translation and writes the coverage report
// of that run to DIR/<name>.report, from which the build translates the program once more.
#include <cstdio>
#include <string>

#include "board/coverage.h"
#include "shapes.h"

#define FIRST_TABLE(name) VORNAK_SHAPE_TABLE(first, name)
#define FIRST_ROW(name) VORNAK_SHAPE_ROW(first, name)
VORNAK_DISCOVERY_SHAPES(FIRST_TABLE)

int main(int argc, char** argv) {
    using namespace vornak;
    if (argc != 2) {
        std::fprintf(stderr, "usage: discovery_report DIR\n");
        return 2;
    }
    const ShapeTable shapes[] = {VORNAK_DISCOVERY_SHAPES(FIRST_ROW)};
    for (const ShapeTable& shape : shapes) {
        auto machine = run_shape(shape, true);
        if (!machine) {
            std::fprintf(stderr, "discovery_report: %s does not run to its final STOP\n", shape.name);
            return 1;
        }
        const std::string path = std::string(argv[1]) + "/" + shape.name + ".report";
        if (!write_coverage_report(*machine, path)) {
            std::fprintf(stderr, "discovery_report: cannot write coverage report '%s'\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
