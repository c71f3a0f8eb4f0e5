// Prints the user's private folder as this process chose it, then the refused folder when
// it refused one: what each of the user's programs would use.

#include "common/Paths.h"

#include <cstdio>

int main() {
    std::printf("%s\n", tessik::tmpDir().c_str());
    if (auto refusal = tessik::tmpDirRefusal()) std::printf("refused %s\n", refusal->refused.c_str());
    return 0;
}
