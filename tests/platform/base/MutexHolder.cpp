// Takes the named mutex given as argv[1], says "held" (or "busy") on stdout, then holds it until killed.
#include "platform/base/Handle.h"
#include "platform/base/LastError.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    HANDLE h = CreateMutexA(nullptr, FALSE, argv[1]);
    if (!h || WaitForSingleObject(h, 0) != WAIT_OBJECT_0) {
        printf("busy\n");
        fflush(stdout);
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    for (;;)
        pause();
}
