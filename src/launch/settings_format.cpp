#include "launch/settings_format.h"

#include "launch/numeric_reading.h"

namespace maplens {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The reading of `line`, or 0 when it is out of range or outside [0, upper].
double BoundedReading(std::string_view line, double upper) {
    const NumericReading reading = ReadNumber(line);
    if (reading.outOfRange || reading.value < 0 || reading.value > upper) return 0;
    return reading.value;
}

std::string NumberField(std::string_view line, double upper) {
    return ShortestDecimal(BoundedReading(line, upper));
}

}  // namespace

std::array<std::string, kSettingsLines> SplitSettingsLines(std::string_view file) {
    std::array<std::string, kSettingsLines> lines;
    std::size_t pos = 0;
    for (std::string& line : lines) {
        if (pos >= file.size()) break;
        // A file saved by another editor may end its lines with a line feed or a carriage
        // return alone; no value holds either character.
        const std::size_t end = file.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            line.assign(file.substr(pos));
            pos = file.size();
            break;
        }
        line.assign(file.substr(pos, end - pos));
        pos = end + 1;
        if (file[end] == '\r' && pos < file.size() && file[pos] == '\n') ++pos;
    }
    return lines;
}

std::string IntegerForm(int value) {
    std::string text = value < 0 ? "-" : " ";
    // The magnitude as unsigned, so that the most negative int has one too.
    const unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : value;
    text += std::to_string(magnitude);
    text += ' ';
    return text;
}

std::string FormatSettings(const SettingsRecord& record) {
    std::string file;
    const auto line = [&file](std::string_view text) {
        file.append(text);
        file.append(kLineEnd);
    };
    line(record.folder);
    line(IntegerForm(record.botSkill));
    line(record.numberOfBots);
    line(record.maxLives);
    line(record.timeLimit);
    line(record.scoreLimit);
    line(record.friendlyFire);
    for (bool checked : record.checks) line(IntegerForm(checked ? 1 : 0));
    return file;
}

SettingsRecord ParseSettings(std::string_view file) {
    const std::array<std::string, kSettingsLines> lines = SplitSettingsLines(file);
    SettingsRecord record;
    record.folder = lines[0];
    record.botSkill = static_cast<int>(RoundHalfEven(BoundedReading(lines[1], kMaxBotSkill)));
    record.numberOfBots = NumberField(lines[2], kMaxNumberOfBots);
    record.maxLives = NumberField(lines[3], kMaxLimit);
    record.timeLimit = NumberField(lines[4], kMaxLimit);
    record.scoreLimit = NumberField(lines[5], kMaxLimit);
    record.friendlyFire = NumberField(lines[6], kMaxLimit);
    for (int i = 0; i < kCheckBoxes; ++i)
        record.checks[i] = RoundHalfEven(BoundedReading(lines[7 + i], 1)) == 1;
    return record;
}

}  // namespace maplens
