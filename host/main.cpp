// Program entry.
#include "host/entry.h"

int main(int argc, char** argv) { return vornak::vornak_main(argc, argv); }
