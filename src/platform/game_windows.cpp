// The game on Windows: the installation entry in the registry, one command line.
#include <windows.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/game.h"

namespace maplens::platform {
namespace {

// The entry's keys under HKEY_LOCAL_MACHINE, opened one below the other.
constexpr std::array<const char*, 3> kAppsKeys = {"Software", "Unreal Technology",
                                                  "Installed Apps"};
constexpr char kFolderValue[] = "Folder";

// The data as reported, terminator included, one character per byte of the ANSI code page. Qt's
// conversion drops a NUL at the end, so the text between NULs is converted and the NULs kept.
QString FromAnsi(const char* data, std::size_t size) {
    QString text;
    const char* const end = data + size;
    while (data < end) {
        const char* const nul = std::find(data, end, '\0');
        text += QString::fromLocal8Bit(data, static_cast<qsizetype>(nul - data));
        if (nul == end) break;
        text += QChar(u'\0');
        data = nul + 1;
    }
    return text;
}

// Reads the entry in one view of the registry. The result of each open is not examined: a
// missing key leaves its handle empty, and every later call on it fails.
QString ReadFolderInView(const char* game, REGSAM view) {
    std::array<HKEY, 4> keys{};
    HKEY parent = HKEY_LOCAL_MACHINE;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        RegOpenKeyExA(parent, i < kAppsKeys.size() ? kAppsKeys[i] : game, 0, KEY_READ | view,
                      &keys[i]);
        parent = keys[i];
    }

    QString folder;
    // A query into a buffer of size 0 answers ERROR_MORE_DATA with the size the data needs.
    BYTE probe = 0;
    DWORD size = 0;
    if (RegQueryValueExA(keys[3], kFolderValue, nullptr, nullptr, &probe, &size) ==
        ERROR_MORE_DATA) {
        std::vector<char> data(size);
        if (RegQueryValueExA(keys[3], kFolderValue, nullptr, nullptr,
                             reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS) {
            folder = FromAnsi(data.data(), std::min<std::size_t>(size, data.size()));
        }
    }

    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        if (*key != nullptr) RegCloseKey(*key);
    }
    return folder;
}

}  // namespace

// The game's installer is a 32-bit program: its entry is in the 32-bit view of the registry,
// which a 64-bit build reads only when it asks for it. Then the default view.
QString ReadGameFolder() {
    return ReadGameFolder("UT2003");
}

QString ReadGameFolder(const char* game) {
    QString folder = ReadFolderInView(game, KEY_WOW64_32KEY);
    if (folder.isEmpty()) folder = ReadFolderInView(game, 0);
    return folder;
}

// Paths are the same on both sides; the game is given them with the system's separators.
QString GamePathToLocal(const QString& gamePath) {
    return QDir::toNativeSeparators(gamePath);
}

QString LocalPathToGame(const QString& localPath) {
    return QDir::toNativeSeparators(localPath);
}

// The program is named apart from the line, so that a path with blanks, which the line carries
// without quotation marks, cannot start another program ("C:\Program.exe" for "C:\Program
// Files\..."); the line reaches the game exactly as built. The game starts in its own folder.
StartResult StartGame(const QString& executable, const QString& arguments) {
    const std::wstring program = QDir::toNativeSeparators(executable).toStdWString();
    std::wstring line = (executable + QLatin1Char(' ') + arguments).toStdWString();
    const std::wstring folder =
        QDir::toNativeSeparators(QFileInfo(executable).absolutePath()).toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        return {false, QStringLiteral("The game could not be started: %1").arg(executable)};
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {true, QString()};
}

// The game's native programs are Linux programs.
StartResult StartNativeGame(const QString& program, const QString&) {
    return {false, QStringLiteral("The game could not be started: %1 is a Linux program.")
                       .arg(QDir::toNativeSeparators(program))};
}

}  // namespace maplens::platform
