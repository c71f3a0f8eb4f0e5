// Stand-in for `xcrun`: only the `simctl` tool exists here.
#include "Simctl.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2 || std::string(argv[1]) != "simctl") {
        std::cerr << "xcrun: error: unable to find utility \"" << (argc < 2 ? "" : argv[1]) << "\", not a developer tool or in PATH\n";
        return 72;
    }
    return simkit::tools::runSimctl({argv + 2, argv + argc}, std::cout, std::cerr);
}
