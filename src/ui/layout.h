// The window's layout as one table: every control with its kind, container, place and size in
// twips, initial content, visibility and look. One builder makes the controls from it.
#pragma once

#include <QHash>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <span>

namespace maplens::ui {

constexpr int kTwipsPerPixel = 15;

// Twips to whole pixels, to the nearest.
int TwipsToPixels(int twips);

enum class ControlKind {
    Image,       // ImageControl
    Label,       // LabelControl
    PictureBox,  // PictureBox
    Frame,       // plain container
    ListBox,     // QListWidget
    FileList,    // FileListBox; `text` is the pattern
    DriveList,   // DriveListBox
    DirList,     // DirListBox
    TextBox,     // QLineEdit; `maxLength` characters at most
    CheckBox,    // QCheckBox without caption
    ComboBox,    // QComboBox, a drop-down list; `text` holds its items separated by '|'
};

// Fonts and colours of the layout.
enum class Look {
    Plain,             // no font or colour of its own
    WhiteArial,        // white Arial 9.75, transparent
    WhiteArialCentre,  // the same, centred
    WhiteArialLarge,   // white Arial 11.25, transparent
    YellowTitle,       // yellow Arial 14.25 bold, centred, transparent
    WhiteSmallCentre,  // white in the default font, centred, transparent
    AboutBeta,         // light cyan on purple, MS Sans Serif 13.5 bold, centred, opaque
    NumberField,       // white Arial 9.75 on navy, right-aligned
    DropDown,          // white Arial 8.25 on navy
    FolderList,        // white on navy in the default font
};

// Flags of a control.
enum ControlFlag : unsigned {
    kHidden = 1u << 0,          // not visible at start
    kSizedToContent = 1u << 1,  // a label sized to its text, a picture box to its picture
    kKeepsDrawing = 1u << 2,    // a picture box that keeps its drawing
};

struct LayoutRow {
    const char* name;  // objectName; array elements as "LabelFile(6)"
    ControlKind kind;
    const char* parent;            // container's name; nullptr for the window itself
    int left, top, width, height;  // twips, inside the container
    unsigned flags;
    const char* text;  // caption, initial text, pattern or items; nullptr for none
    Look look;
    const char* bitmap;  // skin file name of the initial picture; nullptr for none
    QRgb background;     // opaque background of picture boxes, frames and check boxes; 0 for none
    int maxLength;       // text boxes only
};

// The layout of Form1. Rows in stacking order, topmost first, among the controls of one
// container: the controls that own a window first, then the plain images and labels. Each
// container comes before its children.
std::span<const LayoutRow> Form1Layout();

// Loads a skin bitmap from the program's resources; a null picture when it is missing.
QPixmap SkinBitmap(const QString& file);

// Makes the controls of `layout` inside `form` and stacks them as the table says. Returns them
// by name.
QHash<QString, QWidget*> BuildLayout(QWidget* form, std::span<const LayoutRow> layout);

}  // namespace maplens::ui
