// Whether this system's file names can hold a given name: Windows refuses '*', '?' and a few
// other characters that Linux takes.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace maplens::testing {

inline bool SystemTakesFileName(const QString& name) {
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    return dir.isValid() && file.open(QIODevice::WriteOnly);
}

}  // namespace maplens::testing
