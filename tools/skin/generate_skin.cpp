// Writes every bitmap of the window's skin into the folder given on the command line, as
// uncompressed 24-bit BMP files. The output depends on nothing but this program: running it
// again reproduces the committed files byte for byte.
//
// With --icons it writes the application's icon for the desktop instead, as PNG files in the
// layout of the hicolor icon theme: <folder>/<size>x<size>/apps/<name>.png for each usual size.
//
// Usage: maplens-skin-gen <output folder>
//        maplens-skin-gen --icons <output folder> <icon name>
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

// The sizes of the icon theme's application icons.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Writes the whole file or leaves the old one in place.
bool WriteImage(const QImage& image, const QString& path, const char* format) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, format);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int WriteSkin(const QDir& folder) {
    for (const Bitmap& bitmap : kBitmaps) {
        const QString path = folder.filePath(bitmap.file);
        if (!WriteImage(bitmap.paint().ToImage(), path, "bmp")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

int WriteIcons(const QDir& folder, const QString& name) {
    for (const int size : kIconSizes) {
        const QString apps = QStringLiteral("%1x%1/apps").arg(size);
        const QString path = folder.filePath(apps + QLatin1Char('/') + name + ".png");
        if (!folder.mkpath(apps) || !WriteImage(PaintAppIcon(size), path, "png")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

}  // namespace
}  // namespace maplens::skin

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool icons = arguments.size() == 4 && arguments[1] == QLatin1String("--icons");
    if (arguments.size() != 2 && !icons) {
        std::fprintf(stderr,
                     "usage: maplens-skin-gen <output folder>\n"
                     "       maplens-skin-gen --icons <output folder> <icon name>\n");
        return 2;
    }
    const QString output = icons ? arguments[2] : arguments[1];
    const QDir folder(output);
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output));
        return 1;
    }
    return icons ? maplens::skin::WriteIcons(folder, arguments[3])
                 : maplens::skin::WriteSkin(folder);
}
