// Writes the seed corpora of the settings and Wine registry fuzzers under FOLDER, one folder each
// named as the target: settings files from the settings writer, and registry files in the form
// Wine writes them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launch/settings_format.h"

namespace {

// Builds two fixed lists of texts in memory and writes each text as a numbered file, seed0
// onwards, into its fuzzer's folder. The writer here does not create folders, so main has to make
// both first. It stops at the first stream that reports failure, and main then returns 1 without
// going on to the next corpus.
bool WriteSeeds(const std::string& folder, const std::vector<std::string>& seeds) {
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(folder + "/seed" + std::to_string(i), std::ios::binary);
        out << seeds[i];
        if (!out) return false;
    }
    return true;
}

// One record is changed step by step, so values not set again carry over: the third seed keeps the
// second's checks.
std::vector<std::string> SettingsSeeds() {
    std::vector<std::string> seeds;
    maplens::SettingsRecord record;
    seeds.push_back(maplens::FormatSettings(record));
    record.folder = "C:\\Games\\UT2003\\Maps";
    record.botSkill = 3;
    record.numberOfBots = "7";
    record.timeLimit = "20";
    record.scoreLimit = "25";
    record.checks = {true, false, true, false, true};
    seeds.push_back(maplens::FormatSettings(record));
    // The d is written as \x64 because a plain d after \xb3 would be read as another hex digit of
    // that escape.
    record.folder = "/home/gracz/Mapy \xc5\x81\xc3\xb3\x64\xc5\xba";
    record.botSkill = -1;
    record.numberOfBots = "&H1F";
    record.maxLives = "9999";
    record.timeLimit = "1e999";
    record.scoreLimit = "2.5D1";
    record.friendlyFire = " 0.7 ";
    seeds.push_back(maplens::FormatSettings(record));
    seeds.push_back("");
    // Bypasses FormatSettings to mix line ends: CRLF, a lone LF after 1 and a lone CR after 2.
    seeds.push_back("\r\n6.5\r\n- 4 9\r\n&O17\r\n.5e-1\r\n1\n2\r3\r\n");
    return seeds;
}

// Backslashes are escaped twice, for C++ and for the registry text: four here leave two in the
// file, and \\x0141 stays a textual escape.
std::vector<std::string> RegistrySeeds() {
    const std::string header =
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";
    const std::string key =
        "[Software\\\\Unreal Technology\\\\Installed Apps\\\\UT2003] 1797148303\n"
        "#time=1dd8ad6cbeab620\n";
    const std::string key32 =
        "[Software\\\\Wow6432Node\\\\Unreal Technology\\\\Installed Apps\\\\UT2003] 1797148315\n"
        "#time=1dd8ad6d2a21044\n";
    return {
        header + key + "\"Folder\"=\"C:\\\\UT2003\\\\System\"\n",
        header + "#arch=win64\n\n" + key + "\"Folder\"=\"C:\\\\UT2003\\\\System\"\n\n" + key32 +
            "\"Folder\"=\"D:\\\\Gry\\\\Turniej \\xdc\\\\System\"\n",
        header + key +
            "@=\"x\"\n\"Version\"=dword:00000001\n\"Folder\"=str(2):\"C:\\\\\\x0141\\101\\t\"\n",
        header + key + "\"Folder\"=hex(6):5c,00,52,00,\\\n  65,00\n",
        header + "[Software\\\\Wine\\\\Ports] 1\n\"Version\"=\"8.0\"\n",
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_launch_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // The error is not examined: if a folder is missing, opening its first seed fails and gives
    // exit code 1.
    std::filesystem::create_directories(folder / "fuzz_settings", error);
    std::filesystem::create_directories(folder / "fuzz_wine_registry", error);
    return WriteSeeds((folder / "fuzz_settings").string(), SettingsSeeds()) &&
                   WriteSeeds((folder / "fuzz_wine_registry").string(), RegistrySeeds())
               ? 0
               : 1;
}
