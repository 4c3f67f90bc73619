// A second process for the tests of the named mutex: takes the name given as its argument, says
// "held" or "exists" on its output and then waits until it is killed.
#include "platform/NamedMutex.h"

#include <QString>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    platform::NamedMutex mutex(QString::fromLocal8Bit(argv[1]));
    std::printf("%s\n", mutex.created() ? "held" : "exists");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
