// Stand-in for `plutil`: only `-convert json -o - -`.
#include "Plist.h"

#include <iostream>

int main(int argc, char** argv)
{
    return simkit::tools::runPlutil({argv + 1, argv + argc}, std::cin, std::cout, std::cerr);
}
