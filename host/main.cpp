// Program entry.
#include <cstdio>

int main() {
    std::fputs("vornak: not yet runnable in this build\n", stderr);
    return 1;
}
