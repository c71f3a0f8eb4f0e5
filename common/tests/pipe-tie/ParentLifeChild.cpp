// A program of ours as a tied child: it watches its parent's life pipe and waits; 2 when it
// was started without one.

#include "common/ParentLife.h"

#include <unistd.h>

int main() {
    if (!tessik::endWhenParentEnds()) return 2;
    for (;;) ::pause();
}
