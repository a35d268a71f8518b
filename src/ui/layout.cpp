/*
 * Turns a constant table of rows into the window's controls. BuildLayout walks the rows from first
 * to last: MakeControl creates the widget for a row's kind and fills in its content, then
 * BuildLayout places it, ApplyLook sets font and colours, and fitting, picture and visibility
 * follow. A second walk, backwards, settles the stacking. Containers are found by name among the
 * controls already made, so a row may name only a container that stands above it in the table.
 */
#include "ui/layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <cmath>

#include "ui/folder_lists.h"
#include "ui/image_control.h"
#include "ui/label_control.h"
#include "ui/picture_box.h"

namespace maplens::ui {
namespace {

using K = ControlKind;

// The leading FF is the alpha byte of an opaque colour. It also keeps black apart from the 0 that
// means no background: Picture6 with kBlack gets a black background, Picture3 with 0 gets none.
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kPurple = 0xFF400040;  // red 64, green 0, blue 64
constexpr QRgb kNavy = 0xFF000040;    // red 0, green 0, blue 64
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kLightCyan = 0xFF80FFFF;  // red 128, green 255, blue 255

// Short forms for the flags column. They are single bits and combine with |: H | S | D on Picture4
// gives 1 + 2 + 4 = 7.
constexpr unsigned H = kHidden;
constexpr unsigned S = kSizedToContent;
constexpr unsigned D = kKeepsDrawing;

// MakeControl splits this at each bar, so Combo1 gets eight items, from index 0 for Novice to
// index 7 for Godlike. Inserting or moving an entry shifts the indexes of others.
constexpr const char* kBotSkills =
    "Novice|Average|Experienced|Skilled|Adept|Masterful|Infuman|Godlike";

// clang-format off
constexpr LayoutRow kForm1Layout[] = {
    // name              kind           parent       left   top    width  height flags  text  look  bitmap  background  maxLength
    // Controls of the window that own a window of their own.
    {"Picture6",        K::PictureBox, nullptr,     1200,  1440,  5850,  4155, H | S, nullptr, Look::Plain, "about.bmp", kBlack, 0},
    {"Picture5",        K::PictureBox, nullptr,     4920,  2280,  3255,  4095, H,     nullptr, Look::Plain, "options.bmp", kPurple, 0},
    {"Frame1",          K::Frame,      nullptr,     12500, 600,   3670,  5750, H,     nullptr, Look::Plain, nullptr, kPurple, 0},
    {"Picture3",        K::PictureBox, nullptr,     12450, 540,   3810,  5850, H | S, nullptr, Look::Plain, "folder_panel.bmp", 0, 0},
    {"Picture2",        K::PictureBox, nullptr,     9120,  1800,  735,   495,  H,     nullptr, Look::Plain, "startup.bmp", 0, 0},
    {"Picture4",        K::PictureBox, nullptr,     8280,  1800,  735,   495,  H | S | D, nullptr, Look::Plain, nullptr, kBlack, 0},
    {"Frame2",          K::Frame,      nullptr,     9960,  840,   1455,  6015, H,     nullptr, Look::Plain, nullptr, 0, 0},
    {"List1",           K::ListBox,    nullptr,     8280,  960,   855,   645,  H,     nullptr, Look::Plain, nullptr, 0, 0},
    {"File1",           K::FileList,   nullptr,     8280,  0,     1215,  870,  H,     "*.ut2", Look::Plain, nullptr, 0, 0},
    {"Picture1",        K::PictureBox, nullptr,     280,   2470,  7680,  3840, D,     nullptr, Look::Plain, nullptr, kBlack, 0},

    // Plain images and labels of the window.
    {"Image13",         K::Image,      nullptr,     4700,  6435,  1155,  405,  0,     nullptr, Look::Plain, nullptr, 0, 0},
    {"Image22",         K::Image,      nullptr,     3540,  6435,  1155,  405,  0,     nullptr, Look::Plain, nullptr, 0, 0},
    {"Image20",         K::Image,      nullptr,     1160,  6435,  1155,  405,  0,     nullptr, Look::Plain, nullptr, 0, 0},
    {"Image14",         K::Image,      nullptr,     3720,  960,   495,   975,  0,     nullptr, Look::Plain, nullptr, 0, 0},
    {"Image17",         K::Image,      nullptr,     2380,  6435,  1155,  405,  0,     nullptr, Look::Plain, nullptr, 0, 0},
    {"Image11",         K::Image,      nullptr,     5920,  6430,  1155,  405,  0,     nullptr, Look::Plain, nullptr, 0, 0},
    {"Image15",         K::Image,      nullptr,     3800,  960,   360,   60,   0,     nullptr, Look::Plain, "thumb.bmp", 0, 0},
    {"LFile",           K::Label,      nullptr,     4485,  1965,  435,   240,  S,     "File :", Look::WhiteArial, nullptr, 0, 0},
    {"LabelFileUT2",    K::Label,      nullptr,     5160,  1965,  2895,  255,  0,     nullptr, Look::WhiteArial, nullptr, 0, 0},
    {"Image8",          K::Image,      nullptr,     7080,  6430,  1155,  405,  0,     nullptr, Look::Plain, nullptr, 0, 0},
    {"LabelNoPicture",  K::Label,      nullptr,     2880,  3960,  2775,  735,  H,     nullptr, Look::YellowTitle, nullptr, 0, 0},
    {"Image7",          K::Image,      nullptr,     20,    6430,  1155,  405,  0,     nullptr, Look::Plain, nullptr, 0, 0},
    {"LabelFile(6)",    K::Label,      nullptr,     120,   2040,  3615,  255,  0,     nullptr, Look::WhiteArialCentre, nullptr, 0, 0},
    {"Image2(1)",       K::Image,      nullptr,     3800,  560,   360,   360,  0,     nullptr, Look::Plain, nullptr, 0, 0},
    {"Image2(0)",       K::Image,      nullptr,     3800,  1975,  360,   360,  0,     nullptr, Look::Plain, nullptr, 0, 0},
    {"Image1",          K::Image,      nullptr,     7830,  100,   360,   360,  0,     nullptr, Look::Plain, nullptr, 0, 0},
    {"LabelGame",       K::Label,      nullptr,     5160,  1635,  2895,  240,  0,     nullptr, Look::WhiteArial, nullptr, 0, 0},
    {"LabelAutor",      K::Label,      nullptr,     5160,  1320,  2895,  240,  0,     nullptr, Look::WhiteArial, nullptr, 0, 0},
    {"LGame",           K::Label,      nullptr,     4485,  1635,  585,   240,  S,     "Game:", Look::WhiteArial, nullptr, 0, 0},
    {"LabelFile(5)",    K::Label,      nullptr,     120,   1800,  3615,  255,  0,     nullptr, Look::WhiteArialCentre, nullptr, 0, 0},
    {"LabelFile(4)",    K::Label,      nullptr,     120,   1560,  3615,  255,  0,     nullptr, Look::WhiteArialCentre, nullptr, 0, 0},
    {"LabelFile(3)",    K::Label,      nullptr,     120,   1320,  3615,  255,  0,     nullptr, Look::WhiteArialCentre, nullptr, 0, 0},
    {"LabelFile(2)",    K::Label,      nullptr,     120,   1080,  3615,  255,  0,     nullptr, Look::WhiteArialCentre, nullptr, 0, 0},
    {"LabelFile(1)",    K::Label,      nullptr,     120,   840,   3615,  255,  0,     nullptr, Look::WhiteArialCentre, nullptr, 0, 0},
    {"LabelFile(0)",    K::Label,      nullptr,     120,   600,   3615,  255,  0,     nullptr, Look::WhiteArialCentre, nullptr, 0, 0},
    {"LAutor",          K::Label,      nullptr,     4485,  1320,  585,   240,  S,     "Autor :", Look::WhiteArial, nullptr, 0, 0},
    {"LabelMapName",    K::Label,      nullptr,     4440,  675,   3660,  735,  0,     nullptr, Look::YellowTitle, nullptr, 0, 0},
    {"LabelDir",        K::Label,      nullptr,     240,   150,   7455,  255,  0,     nullptr, Look::WhiteArialLarge, nullptr, 0, 0},
    {"Image6(0)",       K::Image,      nullptr,     150,   670,   3540,  90,   0,     nullptr, Look::Plain, "row_bar.bmp", 0, 0},
    {"Image6(1)",       K::Image,      nullptr,     150,   910,   3540,  90,   0,     nullptr, Look::Plain, "row_bar.bmp", 0, 0},
    {"Image6(2)",       K::Image,      nullptr,     150,   1160,  3540,  90,   0,     nullptr, Look::Plain, "row_bar.bmp", 0, 0},
    {"Image6(3)",       K::Image,      nullptr,     150,   1400,  3540,  90,   0,     nullptr, Look::Plain, "row_bar.bmp", 0, 0},
    {"Image6(4)",       K::Image,      nullptr,     150,   1640,  3540,  90,   0,     nullptr, Look::Plain, "row_bar.bmp", 0, 0},
    {"Image6(5)",       K::Image,      nullptr,     150,   1880,  3540,  90,   0,     nullptr, Look::Plain, "row_bar.bmp", 0, 0},
    {"Image6(6)",       K::Image,      nullptr,     150,   2120,  3540,  90,   0,     nullptr, Look::Plain, "row_bar.bmp", 0, 0},
    {"LabelIleMap",     K::Label,      nullptr,     3840,  1360,  300,   255,  0,     nullptr, Look::WhiteSmallCentre, nullptr, 0, 0},

    // The folder panel.
    {"Dir1",            K::DirList,    "Frame1",    0,     300,   3690,  5445, 0,     nullptr, Look::FolderList, nullptr, 0, 0},
    {"Drive1",          K::DriveList,  "Frame1",    0,     -10,   3700,  330,  0,     nullptr, Look::FolderList, nullptr, 0, 0},

    // Inside the preview.
    {"LabelPicture",    K::Label,      "Picture1",  0,     0,     675,   240,  H | S, "Picture:", Look::WhiteArial, nullptr, 0, 0},
    {"LScr",            K::Label,      "Picture1",  675,   0,     1095,  240,  0,     nullptr, Look::WhiteArial, nullptr, 0, 0},

    // The about panel.
    {"Label7",          K::Label,      "Picture6",  2160,  1080,  1575,  375,  0,     "... BETA ...", Look::AboutBeta, nullptr, kPurple, 0},

    // The options panel: its fields, then its captions and separators.
    {"Combo2",          K::ComboBox,   "Picture5",  1440,  240,   1575,  330,  0,     nullptr, Look::DropDown, nullptr, 0, 0},
    {"Text1",           K::TextBox,    "Picture5",  2400,  780,   615,   360,  0,     "T1", Look::NumberField, nullptr, 0, 3},
    {"Text2",           K::TextBox,    "Picture5",  2400,  1040,  615,   360,  0,     "T2", Look::NumberField, nullptr, 0, 3},
    {"Text3",           K::TextBox,    "Picture5",  2400,  1300,  615,   360,  0,     "T3", Look::NumberField, nullptr, 0, 4},
    {"Text4",           K::TextBox,    "Picture5",  2400,  1590,  615,   270,  0,     "T4", Look::NumberField, nullptr, 0, 4},
    {"Check1",          K::CheckBox,   "Picture5",  2840,  1920,  195,   195,  0,     nullptr, Look::Plain, nullptr, kPurple, 0},
    {"Check2",          K::CheckBox,   "Picture5",  2840,  2160,  195,   195,  0,     nullptr, Look::Plain, nullptr, kPurple, 0},
    {"Check3",          K::CheckBox,   "Picture5",  2840,  2400,  195,   195,  0,     nullptr, Look::Plain, nullptr, kPurple, 0},
    {"Check4",          K::CheckBox,   "Picture5",  2840,  2640,  195,   195,  0,     nullptr, Look::Plain, nullptr, kPurple, 0},
    {"Check5",          K::CheckBox,   "Picture5",  2840,  2880,  195,   195,  0,     nullptr, Look::Plain, nullptr, kPurple, 0},
    {"NumberOfBots",    K::TextBox,    "Picture5",  2400,  3280,  615,   280,  0,     "NB", Look::NumberField, nullptr, 0, 2},
    {"Combo1",          K::ComboBox,   "Picture5",  1200,  3580,  1815,  330,  0,     kBotSkills, Look::DropDown, nullptr, 0, 0},
    {"Label8",          K::Label,      "Picture5",  240,   260,   0,     0,    S,     "Gametype", Look::WhiteArial, nullptr, 0, 0},
    {"Image19(2)",      K::Image,      "Picture5",  240,   720,   2775,  45,   0,     nullptr, Look::Plain, "separator.bmp", 0, 0},
    {"Label1",          K::Label,      "Picture5",  240,   840,   0,     0,    S,     "Max lives", Look::WhiteArial, nullptr, 0, 0},
    {"Label2",          K::Label,      "Picture5",  240,   1080,  0,     0,    S,     "Time limit", Look::WhiteArial, nullptr, 0, 0},
    {"Label3",          K::Label,      "Picture5",  240,   1320,  0,     0,    S,     "Score limit", Look::WhiteArial, nullptr, 0, 0},
    {"Label5",          K::Label,      "Picture5",  240,   1560,  0,     0,    S,     "Friendly fire", Look::WhiteArial, nullptr, 0, 0},
    {"Image19(0)",      K::Image,      "Picture5",  240,   1840,  2775,  45,   0,     nullptr, Look::Plain, "separator.bmp", 0, 0},
    {"Label9",          K::Label,      "Picture5",  240,   1920,  0,     0,    S,     "Allow taunts", Look::WhiteArial, nullptr, 0, 0},
    {"Label10",         K::Label,      "Picture5",  240,   2160,  0,     0,    S,     "Force respawn", Look::WhiteArial, nullptr, 0, 0},
    {"Label4",          K::Label,      "Picture5",  240,   2400,  0,     0,    S,     "Weapon stay", Look::WhiteArial, nullptr, 0, 0},
    {"Label6",          K::Label,      "Picture5",  240,   2640,  0,     0,    S,     "Players must be ready", Look::WhiteArial, nullptr, 0, 0},
    {"Label12",         K::Label,      "Picture5",  240,   2880,  0,     0,    S,     "Use Translocator", Look::WhiteArial, nullptr, 0, 0},
    {"Image19(1)",      K::Image,      "Picture5",  240,   3160,  2775,  45,   0,     nullptr, Look::Plain, "separator.bmp", 0, 0},
    {"LNBots",          K::Label,      "Picture5",  240,   3280,  0,     0,    S,     "Number of Bots", Look::WhiteArial, nullptr, 0, 0},
    {"LBSkill",         K::Label,      "Picture5",  240,   3640,  0,     0,    S,     "Bot Skill", Look::WhiteArial, nullptr, 0, 0},

    // The face store: index 0 the normal face, 1 the hover or pressed face (for the arrows of
    // Image3 and Image4 the index is the arrow's: 0 down, 1 up). Their places play no part.
    {"Image9(0)",       K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "exit_normal.bmp", 0, 0},
    {"Image9(1)",       K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "exit_hover.bmp", 0, 0},
    {"Image10(0)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "play_normal.bmp", 0, 0},
    {"Image10(1)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "play_hover.bmp", 0, 0},
    {"Image12(0)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "config_normal.bmp", 0, 0},
    {"Image12(1)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "config_hover.bmp", 0, 0},
    {"Image16(0)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "delall_normal.bmp", 0, 0},
    {"Image16(1)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "delall_hover.bmp", 0, 0},
    {"Image18(0)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "refresh_normal.bmp", 0, 0},
    {"Image18(1)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "refresh_hover.bmp", 0, 0},
    {"Image21(0)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "about_normal.bmp", 0, 0},
    {"Image21(1)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "about_hover.bmp", 0, 0},
    {"Image23(0)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "deldds_normal.bmp", 0, 0},
    {"Image23(1)",      K::Image,      "Frame2",    0,     0,     1155,  405,  H,     nullptr, Look::Plain, "deldds_hover.bmp", 0, 0},
    {"Image3(0)",       K::Image,      "Frame2",    0,     0,     360,   360,  H,     nullptr, Look::Plain, "arrow_down_grey.bmp", 0, 0},
    {"Image3(1)",       K::Image,      "Frame2",    0,     0,     360,   360,  H,     nullptr, Look::Plain, "arrow_up_grey.bmp", 0, 0},
    {"Image4(0)",       K::Image,      "Frame2",    0,     0,     360,   360,  H,     nullptr, Look::Plain, "arrow_down_yellow.bmp", 0, 0},
    {"Image4(1)",       K::Image,      "Frame2",    0,     0,     360,   360,  H,     nullptr, Look::Plain, "arrow_up_yellow.bmp", 0, 0},
    {"Image5(0)",       K::Image,      "Frame2",    0,     0,     360,   360,  H,     nullptr, Look::Plain, "arrow_down_grey.bmp", 0, 0},
    {"Image5(1)",       K::Image,      "Frame2",    0,     0,     360,   360,  H,     nullptr, Look::Plain, "arrow_down_yellow.bmp", 0, 0},
};
// clang-format on

// The window system's default font of the layout.
constexpr const char* kDefaultFamily = "MS Sans Serif";
constexpr double kDefaultPoints = 8.25;

// The size may be a fraction of a point, such as 8.25, hence setPointSizeF. If the family is not
// installed, Qt picks a substitute, and labels sized to their text may come out wider or narrower.
QFont LayoutFont(const char* family, double points, bool bold) {
    QFont font{QString::fromLatin1(family)};
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Changes a copy of the widget's palette and sets it back, so roles not named here keep their
// colours. A back of 0 leaves the background roles alone, which suits labels that let their
// container show through.
void SetColours(QWidget* widget, QRgb text, QRgb back) {
    QPalette colours = widget->palette();
    // Widgets of different kinds draw their text from different roles: labels from WindowText,
    // edit fields and lists from Text, buttons from ButtonText. Setting all three lets one
    // function serve them all.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(role, QColor::fromRgb(text));
    if (back != 0) {
        // Base lies behind the text of edit fields and lists, Window behind plain widgets. A plain
        // child widget paints Window only with autoFillBackground on, which callers switch on
        // where they need it.
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
            colours.setColor(role, QColor::fromRgb(back));
    }
    widget->setPalette(colours);
}

// Sets the font and colours of one look, and alignment or background filling where the look needs
// them. A new look needs a case here, or the control keeps its defaults.
void ApplyLook(QWidget* widget, Look look) {
    // Null for widgets that are not labels, such as edit fields, so a centred look on them would
    // set font and colours but skip the alignment.
    auto* label = qobject_cast<QLabel*>(widget);
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    switch (look) {
        case Look::Plain:
            // Returns before any font or palette is set, so the colours that MakeControl gave a
            // frame or check box stay in force.
            return;
        case Look::WhiteArial:
        case Look::WhiteArialCentre:
            widget->setFont(LayoutFont("Arial", 9.75, false));
            SetColours(widget, kWhite, 0);
            if (label && look == Look::WhiteArialCentre) label->setAlignment(centred);
            return;
        case Look::WhiteArialLarge:
            widget->setFont(LayoutFont("Arial", 11.25, false));
            SetColours(widget, kWhite, 0);
            return;
        case Look::YellowTitle:
            widget->setFont(LayoutFont("Arial", 14.25, true));
            SetColours(widget, kYellow, 0);
            if (label) label->setAlignment(centred);
            return;
        case Look::WhiteSmallCentre:
            widget->setFont(LayoutFont(kDefaultFamily, kDefaultPoints, false));
            SetColours(widget, kWhite, 0);
            if (label) label->setAlignment(centred);
            return;
        case Look::AboutBeta:
            widget->setFont(LayoutFont("MS Sans Serif", 13.5, true));
            SetColours(widget, kLightCyan, kPurple);
            // Without this the purple passed to SetColours would not be painted, and the panel's
            // picture would be seen behind the text.
            widget->setAutoFillBackground(true);
            if (label) label->setAlignment(centred);
            return;
        case Look::NumberField:
            widget->setFont(LayoutFont("Arial", 9.75, false));
            SetColours(widget, kWhite, kNavy);
            return;
        case Look::DropDown:
            widget->setFont(LayoutFont("Arial", 8.25, false));
            SetColours(widget, kWhite, kNavy);
            return;
        case Look::FolderList:
            widget->setFont(LayoutFont(kDefaultFamily, kDefaultPoints, false));
            SetColours(widget, kWhite, kNavy);
            return;
    }
}

// Creates the widget for a row as a child of `parent` and fills in what depends on its kind. Name,
// place, look and visibility are left to BuildLayout, which treats all kinds alike. A picture box
// also gets its picture there, whereas an image gets it here.
QWidget* MakeControl(const LayoutRow& row, QWidget* parent) {
    const QString text = row.text ? QString::fromLatin1(row.text) : QString();
    switch (row.kind) {
        case K::Image: {
            auto* image = new ImageControl(parent);
            if (row.bitmap) image->SetPicture(SkinBitmap(QString::fromLatin1(row.bitmap)));
            return image;
        }
        case K::Label: {
            // A label of fixed size breaks its text between words to fit its width; what lies
            // below its height is not seen.
            auto* label = new LabelControl(parent);
            // With the flag set there is no wrapping, so adjustSize in BuildLayout can make the
            // label as wide as its longest line.
            label->setWordWrap((row.flags & kSizedToContent) == 0);
            // This raises `changed`, but the label is new and nothing can be connected to it yet,
            // so the initial caption runs no handlers.
            label->SetCaption(text);
            return label;
        }
        case K::PictureBox: {
            auto* picture = new PictureBox(parent);
            picture->SetSizedToPicture((row.flags & kSizedToContent) != 0);
            picture->SetPersistentDrawing((row.flags & kKeepsDrawing) != 0);
            if (row.background != 0) picture->SetBackgroundColor(QColor::fromRgb(row.background));
            return picture;
        }
        case K::Frame: {
            auto* frame = new QWidget(parent);
            if (row.background != 0) {
                SetColours(frame, kWhite, row.background);
                frame->setAutoFillBackground(true);
            }
            return frame;
        }
        case K::ListBox:
            return new QListWidget(parent);
        case K::FileList: {
            auto* files = new FileListBox(parent);
            files->SetPattern(text);
            return files;
        }
        case K::DriveList:
            return new DriveListBox(parent);
        case K::DirList:
            return new DirListBox(parent);
        case K::TextBox: {
            auto* field = new QLineEdit(text, parent);
            // The limit applies to the initial text too: QLineEdit cuts what is longer. NB with 2
            // characters just fits the limit of 2 in NumberOfBots. A text box row with 0 in this
            // column would accept no characters, so each must give a limit.
            field->setMaxLength(row.maxLength);
            field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return field;
        }
        case K::CheckBox: {
            // The colour around the box; the box itself keeps the system's colours.
            auto* box = new QCheckBox(parent);
            // Only the Window role changes, unlike in SetColours, which would also recolour the
            // text and the Base role. The check boxes of the table have the Plain look, so
            // ApplyLook does not overwrite this.
            if (row.background != 0) {
                QPalette colours = box->palette();
                colours.setColor(QPalette::Window, QColor::fromRgb(row.background));
                box->setPalette(colours);
                box->setAutoFillBackground(true);
            }
            return box;
        }
        case K::ComboBox: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(false);
            // Splitting an empty string gives a list with one empty entry, so without this test
            // Combo2 would start with a blank item instead of no items.
            if (!text.isEmpty()) combo->addItems(text.split(QLatin1Char('|')));
            return combo;
        }
    }
    // Reached only by a value outside the listed kinds, as each case returns. With no default
    // case, compilers that check enum switches can point out a new kind that lacks its case;
    // BuildLayout uses the result without testing it for null.
    return nullptr;
}

}  // namespace

// Divides as floating point and then rounds, since integer division would cut towards zero: 100
// twips are 6.67 pixels and give 7, not 6. Drive1's top of -10 is -0.67 and becomes -1. Exact
// halves cannot occur, because 15 is odd.
int TwipsToPixels(int twips) {
    return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

// The span points at the constant table, which lives as long as the program, so callers may keep
// it. Row order carries meaning twice: containers first for the lookup, topmost first for the
// stacking.
std::span<const LayoutRow> Form1Layout() {
    return kForm1Layout;
}

QPixmap SkinBitmap(const QString& file) {
    return QPixmap(QStringLiteral(":/skin/") + file);
}

// The returned pointers are valid only while the form lives, because destroying it destroys the
// controls. Names must be unique within the layout: the map holds one widget per name and serves
// both the search for containers and the final stacking. Each row is finished before the next, so
// a container is complete before its first child is made.
QHash<QString, QWidget*> BuildLayout(QWidget* form, std::span<const LayoutRow> layout) {
    QHash<QString, QWidget*> controls;
    for (const LayoutRow& row : layout) {
        // Looks up only controls made so far. Text1 names Picture5, which stands earlier in the
        // table and is found; a name further down would give null.
        QWidget* parent = row.parent ? controls.value(QString::fromLatin1(row.parent)) : form;
        // Active in debug builds only. It catches a wrong or late container name, which would
        // otherwise make the control a window of its own, as a widget without a parent is one.
        Q_ASSERT(parent != nullptr);
        QWidget* control = MakeControl(row, parent);
        control->setObjectName(QString::fromLatin1(row.name));
        // Each control takes its own mouse moves: a move over a label or an arrow is not a move
        // over the window's background.
        control->setAttribute(Qt::WA_NoMousePropagation);
        // Place and size are rounded each on its own, so neighbours can overlap by a pixel. Image7
        // starts at 20 twips, pixel 1, and is 77 pixels wide, thus covering pixels 1 to 77;
        // Image20 starts at 1160 twips, which is pixel 77.
        control->setGeometry(TwipsToPixels(row.left), TwipsToPixels(row.top),
                             TwipsToPixels(row.width), TwipsToPixels(row.height));
        // The geometry above holds pixels only. An image also has to know its exact place in
        // twips, or LeftTwips and TopTwips would still report 0 and later moves based on them
        // would start from the wrong place.
        if (auto* image = qobject_cast<ImageControl*>(control)) image->MoveTwips(row.left, row.top);
        // Has to come before the fitting below, because adjustSize measures the text with the
        // label's current font.
        ApplyLook(control, row.look);
        // Replaces the width and height of the row by the size of the caption, which is why Label8
        // and others can give 0 for both. Left and top stay as they are.
        if (auto* label = qobject_cast<QLabel*>(control); label && (row.flags & kSizedToContent))
            label->adjustSize();
        // Comes after the geometry and after the size mode from MakeControl. Picture boxes without
        // a bitmap, such as Picture1, get no picture here.
        if (auto* picture = qobject_cast<PictureBox*>(control); picture && row.bitmap)
            picture->SetPicture(SkinBitmap(QString::fromLatin1(row.bitmap)));
        // Sets the control's own state. Text1 has no kHidden, yet it is seen only once its
        // container Picture5 is shown, so showing the panel is enough to show its fields.
        control->setVisible((row.flags & kHidden) == 0);
        controls.insert(control->objectName(), control);
    }
    // Later siblings lie above earlier ones: raise from the bottom row up.
    for (auto row = layout.rbegin(); row != layout.rend(); ++row)
        controls.value(QString::fromLatin1(row->name))->raise();
    return controls;
}

}  // namespace maplens::ui
