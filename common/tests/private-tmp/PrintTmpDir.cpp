// Prints the user's private folder as this process chose it, then the refused folder when
// it refused one: what each of the user's programs would use. With "discovery", prints the
// service registry's folder instead.

#include "common/Discovery.h"
#include "common/Paths.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "discovery") {
        std::printf("%s\n", tessik::discovery::DirectoryRegistry::defaultDirectory().c_str());
        return 0;
    }
    std::printf("%s\n", tessik::tmpDir().c_str());
    if (auto refusal = tessik::tmpDirRefusal()) std::printf("refused %s\n", refusal->refused.c_str());
    return 0;
}
