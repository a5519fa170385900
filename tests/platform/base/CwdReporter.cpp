// Writes its working folder and arguments to the file named by argv[1], then ends. The file appears
// whole (written aside, then renamed), so that a test can wait for it to appear.
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 3;
    std::string part = std::string(argv[1]) + ".part";
    FILE* f = fopen(part.c_str(), "w");
    if (!f)
        return 4;
    fprintf(f, "%s\n", cwd);
    for (int i = 2; i < argc; ++i)
        fprintf(f, "[%s]\n", argv[i]);
    if (fclose(f) != 0 || rename(part.c_str(), argv[1]) != 0)
        return 5;
    return 0;
}
