// A library the end-to-end test has the stand-in launcher preload into the app: when it is
// loaded it writes its process id to the file named by SIMKIT_PRELOAD_MARKER.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void writeMarker()
{
    const char* path = std::getenv("SIMKIT_PRELOAD_MARKER");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%d\n", static_cast<int>(getpid()));
        std::fclose(file);
    }
}
