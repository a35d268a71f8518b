// Stands in for a native Linux program of the game: writes each argument it was given, ended by a
// NUL byte, then its working folder, into the file $MAPLENS_STAND_IN_RECORD (written under another
// name and renamed when complete), then ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("MAPLENS_STAND_IN_RECORD");
    if (record == nullptr) return 1;
    const std::string partial = std::string(record) + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) return 1;
    for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, out);
    char folder[4096];
    if (getcwd(folder, sizeof folder) != nullptr) {
        std::fwrite(folder, 1, std::string(folder).size() + 1, out);
    }
    if (std::fclose(out) != 0) return 1;
    return std::rename(partial.c_str(), record) == 0 ? 0 : 1;
}
