// Writes its working folder and arguments to the file named by argv[1], then ends.
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 3;
    FILE* f = fopen(argv[1], "w");
    if (!f)
        return 4;
    fprintf(f, "%s\n", cwd);
    for (int i = 2; i < argc; ++i)
        fprintf(f, "[%s]\n", argv[i]);
    fclose(f);
    return 0;
}
