// The program: one instance per program folder, one window.
#include <QApplication>

#include "platform/single_instance.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString programFolder = QCoreApplication::applicationDirPath();

    // A second start ends at once: no window, no folder made, nothing written.
    maplens::platform::SingleInstanceLock instance;
    if (!instance.Acquire(programFolder)) return 0;

    maplens::ui::Form1 window(programFolder);
    window.show();
    return app.exec();
}
