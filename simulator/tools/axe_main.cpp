// Stand-in for the AXe command-line tool, driving the simulated device's front app.
#include "Axe.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    return simkit::tools::runAxe({argv + 1, argv + argc}, std::cout, std::cerr);
}
