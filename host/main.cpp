// Program entry. The crash handlers (with the machine's section of the report) go in first,
// before anything can fail, and the hang test sleeps right after them so that the watchdog
// finds it. Started with arguments from a
// console, the program writes there even where it has no console of its own.
#include "host/crash/crash_report.h"
#include "host/entry.h"
#include "host/machine_report.h"

int main(int argc, char** argv) {
    vornak::install_crash_handlers();
    vornak::set_report_section(vornak::report_machine_state);
    if (argc > 1) vornak::attach_parent_console();
    if (vornak::hang_test_requested()) vornak::run_hang_test();
    return vornak::vornak_main(argc, argv);
}
