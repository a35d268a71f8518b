// The program: one instance per user and data folder, one window. A map package named on the
// command line (as a file manager opens one) is shown selected in its folder.
#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include "launch/program_folders.h"
#include "platform/single_instance.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(MAPLENS_APP_ID));
    const maplens::ProgramFolders folders = maplens::ChooseProgramFolders(
        maplens::SystemFolders(QCoreApplication::applicationDirPath()));
    if (!folders.error.isEmpty()) {
        QMessageBox::critical(nullptr, QString::fromLatin1(maplens::ui::kProductName),
                              folders.error);
        return 1;
    }

    // A second start ends at once: no window, no folder made, nothing written.
    maplens::platform::SingleInstanceLock instance;
    if (!instance.Acquire(folders.data)) return 0;

    maplens::ui::Form1 window(folders);
    window.show();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2) window.OpenPackage(arguments[1]);
    return app.exec();
}
