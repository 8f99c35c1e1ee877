/*
 * Reports on standard error which record type was asked for, by its readable name if demangling
 * succeeds, then aborts the program.
 */
#include "common/served.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

namespace velk::common {

void nothing_served(const std::type_info& record) {
    int status = 0;
    char* name = abi::__cxa_demangle(record.name(), nullptr, nullptr, &status);
    std::fprintf(stderr, "velk: %s asked for while no call is served\n",
                 status == 0 && name ? name : record.name());
    std::free(name);
    std::abort();
}

}  // namespace velk::common
