// A program for the tests of starting programs: it writes the folder it runs in and the arguments
// it received, one per line, to the file named by PROBE_REPORT, then ends.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* report = std::getenv("PROBE_REPORT");
    if (!report)
        return 2;
    const char* partial = std::getenv("PROBE_REPORT_PARTIAL");
    FILE* out = std::fopen(partial ? partial : report, "w");
    if (!out)
        return 3;
    char folder[4096];
    std::fprintf(out, "%s\n", getcwd(folder, sizeof folder) ? folder : "?");
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    // Renamed into place only when complete, so a watcher never reads half a report.
    return partial && std::rename(partial, report) != 0 ? 4 : 0;
}
