// libFuzzer target over the settings reader: any file must give twelve values within their
// bounds, and a file written from them must read back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "launch/numeric_reading.h"
#include "launch/settings_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const maplens::SettingsRecord record = maplens::ParseSettings(file);
    if (record.botSkill < 0 || record.botSkill > maplens::kMaxBotSkill) __builtin_trap();
    const std::pair<const std::string*, double> fields[] = {
        {&record.numberOfBots, maplens::kMaxNumberOfBots}, {&record.maxLives, maplens::kMaxLimit},
        {&record.timeLimit, maplens::kMaxLimit},           {&record.scoreLimit, maplens::kMaxLimit},
        {&record.friendlyFire, maplens::kMaxLimit},
    };
    for (const auto& [text, upper] : fields) {
        const maplens::NumericReading reading = maplens::ReadNumber(*text);
        if (reading.outOfRange || reading.value < 0 || reading.value > upper) __builtin_trap();
        if (maplens::ParseWholeNumber(*text) != reading.value) __builtin_trap();
    }
    // The folder line holds no line end, so the written file reads back as it was read.
    if (record.folder.find('\r') == std::string::npos &&
        maplens::ParseSettings(maplens::FormatSettings(record)) != record)
        __builtin_trap();

    // The strict conversion on the same bytes.
    if (const auto number = maplens::ParseWholeNumber(file)) {
        if (!std::isfinite(*number)) __builtin_trap();
        maplens::ShortestDecimal(*number);
    }
    return 0;
}
