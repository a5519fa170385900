// A control with a registration export that leaves a mark in the working folder.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) long DllRegisterServer() {
    FILE* f = fopen("registered.mark", "a");
    if (f) {
        fputs("registered\n", f);
        fclose(f);
    }
    return 0;
}
