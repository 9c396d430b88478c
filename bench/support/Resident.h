#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace pinwick::bench {

// A process's resident memory in MB, as /proc reports it; 0 when it is gone.
inline double residentMB(pid_t pid = ::getpid())
{
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    double kb = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        std::sscanf(line, "VmRSS: %lf kB", &kb);
    if (status)
        std::fclose(status);
    return kb / 1024;
}

} // namespace pinwick::bench
