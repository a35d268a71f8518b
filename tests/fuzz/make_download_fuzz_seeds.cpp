// Writes the seed corpus of the cache.ini fuzzer under FOLDER/fuzz_cache_ini: cache.ini files in
// the forms the game writes and players' copies show.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Builds a handful of small texts around one shared key and writes each to its own numbered file,
// seed0 onwards, replacing files of those names. Exits with 2 on a wrong argument count and 1 at
// the first file that fails.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_download_fuzz_seeds FOLDER\n");
        return 2;
    }
    // 32 hexadecimal digits, the length a GUID key needs; key.substr(2) below leaves 30, so that
    // line must give no GUID.
    const std::string key = "41DC369D43B02F6411CE75B26A5C4022";
    const std::vector<std::string> seeds = {
        "[Cache]\r\n" + key + "=DM-Foo.ut2\r\n0123456789abcdef0123456789ABCDEF=Rocks.utx\r\n",
        "[cache]\n" + key + "-1=DM-Foo.ut2\n" + key + "-12=Foo.u",
        "; downloads\n[Other]\nx=y\n\n[Cache]\n  " + key + " = Music.ogg \t\n[Next]\n",
        "[Cache]\n" + key + "=../../System/Evil.u\n" + key + "=C:\\Evil.utx\n" + key + "=\n",
        "[Cache]\nno equals sign\n=Name.utx\n" + key.substr(2) + "=Short.utx\n",
        "",
    };
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "fuzz_cache_ini";
    std::error_code error;
    // The error code overload doesn't throw; if the folder can't be made, opening seed0 fails and
    // the check in the loop returns 1.
    std::filesystem::create_directories(folder, error);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        // Binary mode keeps "\r\n" and "\n" as spelled in the seeds on every platform.
        std::ofstream out(folder / ("seed" + std::to_string(i)), std::ios::binary);
        out << seeds[i];
        if (!out) return 1;
    }
    return 0;
}
