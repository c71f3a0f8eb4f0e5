// A library the end-to-end test has the stand-in launcher preload into the app: when it is
// loaded it writes its process id, and whether the app's companion class already exists,
// to the file named by SIMKIT_PRELOAD_MARKER.
#include "simkit/ClassRegistry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void writeMarker()
{
    const char* path = std::getenv("SIMKIT_PRELOAD_MARKER");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "w")) {
        bool companion = simkit::ClassRegistry::shared().contains("Tessik.CompanionServer");
        std::fprintf(file, "%d companion=%d\n", static_cast<int>(getpid()), companion ? 1 : 0);
        std::fclose(file);
    }
}
