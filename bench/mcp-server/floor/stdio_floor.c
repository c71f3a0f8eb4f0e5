/* The floor for a stdio-only TessikMCP's start: a process that answers each JSON-RPC line
 * on standard input with an empty result and ends with its input. */

#include <stdio.h>
#include <string.h>

int main(void) {
    char line[65536];
    while (fgets(line, sizeof line, stdin) != NULL) {
        if (strchr(line, '{') == NULL) continue;
        fputs("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n", stdout);
        fflush(stdout);
    }
    return 0;
}
