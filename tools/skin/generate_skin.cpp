// Writes every bitmap of the window's skin into the folder given on the command line, as
// uncompressed 24-bit BMP files. The output depends on nothing but this program: running it
// again reproduces the committed files byte for byte.
//
// Usage: maplens-skin-gen <output folder>
#include <QCoreApplication>
#include <QDir>
#include <QImageWriter>
#include <QSaveFile>
#include <cstdio>
#include <functional>

#include "skin_art.h"

namespace maplens::skin {
namespace {

struct Bitmap {
    const char* file;
    std::function<Canvas()> paint;
};

Canvas Button(const char* label, FaceState state) {
    return PaintButtonFace(label, state);
}
Canvas Arrow(ArrowDirection direction, ArrowState state) {
    return PaintArrowFace(direction, state);
}

const Bitmap kBitmaps[] = {
    {"background.bmp", PaintBackground},
    {"icon.bmp", PaintIcon},
    {"about.bmp", PaintAboutCard},
    {"options.bmp", [] { return PaintPanel(217, 273); }},
    {"folder_panel.bmp", [] { return PaintPanel(254, 390); }},
    {"startup.bmp", PaintStartupPicture},
    {"separator.bmp", PaintSeparator},
    {"exit_normal.bmp", [] { return Button("EXIT", FaceState::Normal); }},
    {"exit_hover.bmp", [] { return Button("EXIT", FaceState::Hover); }},
    {"play_normal.bmp", [] { return Button("PLAY", FaceState::Normal); }},
    {"play_hover.bmp", [] { return Button("PLAY", FaceState::Hover); }},
    {"config_normal.bmp", [] { return Button("Config", FaceState::Normal); }},
    {"config_hover.bmp", [] { return Button("Config", FaceState::Hover); }},
    {"delall_normal.bmp", [] { return Button("Del all DDS", FaceState::Normal); }},
    {"delall_hover.bmp", [] { return Button("Del all DDS", FaceState::Hover); }},
    {"refresh_normal.bmp", [] { return Button("Refresh", FaceState::Normal); }},
    {"refresh_hover.bmp", [] { return Button("Refresh", FaceState::Hover); }},
    {"about_normal.bmp", [] { return Button("About", FaceState::Normal); }},
    {"about_hover.bmp", [] { return Button("About", FaceState::Hover); }},
    {"deldds_normal.bmp", [] { return Button("Del DDS", FaceState::Normal); }},
    {"deldds_hover.bmp", [] { return Button("Del DDS", FaceState::Hover); }},
    {"arrow_down_grey.bmp", [] { return Arrow(ArrowDirection::Down, ArrowState::Grey); }},
    {"arrow_up_grey.bmp", [] { return Arrow(ArrowDirection::Up, ArrowState::Grey); }},
    {"arrow_down_yellow.bmp", [] { return Arrow(ArrowDirection::Down, ArrowState::Yellow); }},
    {"arrow_up_yellow.bmp", [] { return Arrow(ArrowDirection::Up, ArrowState::Yellow); }},
    {"thumb.bmp", PaintThumb},
    {"row_bar.bmp", PaintRowBar},
};

// Writes the whole file or leaves the old one in place.
bool WriteBmp(const Canvas& canvas, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, "bmp");
    if (!writer.write(canvas.ToImage())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace
}  // namespace maplens::skin

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: maplens-skin-gen <output folder>\n");
        return 2;
    }
    const QDir folder(arguments[1]);
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(arguments[1]));
        return 1;
    }
    for (const maplens::skin::Bitmap& bitmap : maplens::skin::kBitmaps) {
        const QString path = folder.filePath(bitmap.file);
        if (!maplens::skin::WriteBmp(bitmap.paint(), path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
