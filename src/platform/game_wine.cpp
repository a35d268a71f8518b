// The game under Wine.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/game.h"
#include "platform/wine_paths.h"
#include "platform/wine_registry.h"

namespace maplens::platform {
namespace {

// Looked up directly inside the folder WinePrefix() returns, so a different prefix means a
// different installation entry.
constexpr char kRegistryFile[] = "system.reg";
// A prefix's system.reg is a few megabytes; anything beyond this is not one.
constexpr qint64 kMaxRegistryBytes = 256 << 20;

}  // namespace

QString ReadGameFolder() {
    return ReadGameFolder("UT2003");
}

// An unreadable file, an oversized one and a missing entry all give the same empty string. An
// entry whose folder text is empty still gives one character, the terminator, so a caller must
// drop the last character before using the rest as a path.
QString ReadGameFolder(const char* game) {
    QFile file(QDir(WinePrefix()).filePath(QString::fromLatin1(kRegistryFile)));
    // The size is tested before readAll because the whole file is held in memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxRegistryBytes) return QString();
    const QByteArray bytes = file.readAll();
    const std::optional<std::u16string> folder = FindWineGameFolder(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), game);
    if (!folder) return QString();
    // The registry's answer ends with the string's terminator.
    return QString::fromStdU16String(*folder) + QChar(u'\0');
}

QString GamePathToLocal(const QString& gamePath) {
    return WineToLocalPath(WinePrefix(), gamePath);
}

QString LocalPathToGame(const QString& localPath) {
    return LocalToWinePath(WinePrefix(), localPath);
}

StartResult StartGame(const QString& executable, const QString& arguments) {
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty()) {
        return {false, QStringLiteral("The game could not be started: Wine is not installed. "
                                      "Install Wine (the Debian package \"wine\") and press "
                                      "PLAY again.")};
    }
    const QString prefix = WinePrefix();
    // Wine ignores letter case in paths while Linux file systems usually do not, hence the
    // case-blind lookup before the file test. The local path serves only this test and the working
    // directory; Wine itself is handed `executable` unchanged.
    const QString local = FindCaseInsensitively(WineToLocalPath(prefix, executable));
    if (local.isEmpty() || !QFileInfo(local).isFile()) {
        return {false,
                QStringLiteral("The game could not be started: %1 was not found.").arg(executable)};
    }

    QProcess process;
    process.setProgram(wine);
    process.setArguments({executable, arguments});
    // Setting an environment replaces the inherited one entirely, so it starts as a copy.
    // WINEPREFIX then overrides any inherited value, keeping Wine in the prefix the path was
    // translated with.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    process.setProcessEnvironment(environment);
    // The game finds its files beside its executable.
    process.setWorkingDirectory(QFileInfo(local).absolutePath());
    // Detached, the process outlives this local QProcess; success means that Wine started, not
    // that the game came up.
    if (!process.startDetached()) {
        return {false,
                QStringLiteral("The game could not be started: Wine (%1) did not run.").arg(wine)};
    }
    return {true, QString()};
}

StartResult StartNativeGame(const QString& program, const QString& arguments) {
    const QFileInfo info(program);
    // A file without execute permission is also reported as not found.
    if (!info.isFile() || !info.isExecutable()) {
        return {false, QStringLiteral("The game could not be started: %1 was not found.")
                           .arg(QDir::toNativeSeparators(program))};
    }
    QProcess process;
    // Absolute, because the working directory changes below. Empty `arguments` still pass one
    // empty argument.
    process.setProgram(info.absoluteFilePath());
    process.setArguments({arguments});
    // The game finds its files beside its program.
    process.setWorkingDirectory(info.absolutePath());
    if (!process.startDetached()) {
        return {false, QStringLiteral("The game could not be started: %1 did not run.")
                           .arg(QDir::toNativeSeparators(program))};
    }
    return {true, QString()};
}

}  // namespace maplens::platform
