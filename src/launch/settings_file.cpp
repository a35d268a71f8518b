#include "launch/settings_file.h"

#include <QDir>
#include <QFile>

#include "cache/atomic_file.h"
#include "platform/files.h"

namespace maplens {
namespace {

// More than any file the program writes; a larger file is read no further.
constexpr qint64 kMaxSettingsBytes = 1 << 20;

// The system's 8-bit encoding: the ANSI code page on Windows, the locale's (UTF-8) elsewhere.
QString FromSystem(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToSystem(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

}  // namespace

QString SettingsPath(const QString& programFolder) {
    return QDir(programFolder).filePath(QString::fromLatin1(kSettingsFileName));
}

Settings LoadSettingsFile(const QString& programFolder) {
    return LoadSettingsFile(programFolder, programFolder);
}

Settings LoadSettingsFile(const QString& folder, const QString& startFolder) {
    // Only a regular file is read, opened without waiting: a pipe of that name would hold the
    // start until something wrote into it. Anything else, and another user's link, reads as no
    // file.
    QByteArray bytes;
    platform::ReadRegularFile(SettingsPath(folder), kMaxSettingsBytes, &bytes);

    const SettingsRecord record =
        ParseSettings(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    Settings settings;
    settings.folder = record.folder.empty() ? startFolder : FromSystem(record.folder);
    settings.botSkill = record.botSkill;
    settings.numberOfBots = FromSystem(record.numberOfBots);
    settings.maxLives = FromSystem(record.maxLives);
    settings.timeLimit = FromSystem(record.timeLimit);
    settings.scoreLimit = FromSystem(record.scoreLimit);
    settings.friendlyFire = FromSystem(record.friendlyFire);
    settings.checks = record.checks;
    return settings;
}

bool SaveSettingsFile(const QString& programFolder, const Settings& settings) {
    SettingsRecord record;
    record.folder = ToSystem(settings.folder);
    record.botSkill = settings.botSkill;
    record.numberOfBots = ToSystem(settings.numberOfBots);
    record.maxLives = ToSystem(settings.maxLives);
    record.timeLimit = ToSystem(settings.timeLimit);
    record.scoreLimit = ToSystem(settings.scoreLimit);
    record.friendlyFire = ToSystem(settings.friendlyFire);
    record.checks = settings.checks;
    const std::string bytes = FormatSettings(record);
    return WriteFileAtomically(
        SettingsPath(programFolder),
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace maplens
