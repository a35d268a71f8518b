#include "ui/form1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "launch/game_folder.h"
#include "launch/settings_file.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/files.h"
#include "ui/alpha_blending.h"
#include "ui/folder_lists.h"
#include "ui/image_control.h"
#include "ui/image_list.h"
#include "ui/label_control.h"
#include "ui/layout.h"
#include "ui/message_boxes.h"
#include "ui/needs_label.h"
#include "ui/options_panel.h"
#include "ui/picture_box.h"

namespace maplens::ui {
namespace {

constexpr int kSlideshowInterval = 2000;  // ms

constexpr int kRows = 7;  // of the map list

// Where the folder panel stands while open; its design place lies outside the client area.
constexpr int kFrame1Left = 4440;
constexpr int kPicture3Left = 4380;

const QColor kWindowEdgeColor{6, 10, 28};
const QColor kDriveListColor{0, 0, 64};            // &H400000
const QColor kDriveListFocusColor{128, 128, 128};  // &H808080

template <typename T>
T* Control(const QHash<QString, QWidget*>& controls, const char* name) {
    T* control = qobject_cast<T*>(controls.value(QString::fromLatin1(name)));
    Q_ASSERT_X(control != nullptr, "Form1", name);
    return control;
}

template <typename T, std::size_t N>
void BindArray(const QHash<QString, QWidget*>& controls, const char* name,
               std::array<T*, N>& elements) {
    for (std::size_t i = 0; i < N; ++i) {
        const QByteArray element = QByteArray(name) + '(' + QByteArray::number(qulonglong(i)) + ')';
        elements[i] = Control<T>(controls, element.constData());
    }
}

}  // namespace

Form1::Form1(const QString& programFolder, QWidget* parent)
    : Form1(ProgramFolders{programFolder, programFolder, QString()}, parent) {}

Form1::Form1(const ProgramFolders& folders, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      dataFolder_(QDir::cleanPath(folders.data)),
      startFolder_(QDir::cleanPath(folders.start)),
      cacheLocation_(dataFolder_),
      textures_(CacheFolder(cacheLocation_.Path())),
      gameChoice_(dataFolder_) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("%1 %2 - by %3").arg(kProductName, kProductVersion, kCredit));
    setWindowIcon(QIcon(SkinBitmap(QStringLiteral("icon.bmp"))));
    background_ = SkinBitmap(QStringLiteral("background.bmp"));
    setFixedSize(kClientSize);
    setMouseTracking(true);
    setAcceptDrops(true);  // a pack or a map dropped on the window opens

    BindControls(BuildLayout(this, Form1Layout()));
    pipeline_ = std::make_unique<ScreenshotPipeline>(textures_, File2, *this);
    selection_ = std::make_unique<MapSelection>(*this, File2, textures_);
    list_ = std::make_unique<MapList>(*this, File2);
    commands_ = std::make_unique<CacheCommands>(File2, *pipeline_, *this);
    LabelNeeds = new NeedsLabel(Picture1);
    const QString droppedGame = gameChoice_.Load();
    needs_ = std::make_unique<RequirementMark>(
        *LabelNeeds, [this] { return InstalledSystemFolder(gameChoice_.ChosenFolder()); });
    gameControl_ = std::make_unique<GameFolderControl>(Picture5, gameChoice_);
    LabelGameFolder = gameControl_->Label();
    ConnectHandlers();
    Load();

    if (!droppedGame.isEmpty()) {
        QTimer::singleShot(0, this, [this, droppedGame] {
            ShowMessage({QString::fromLatin1(kProductName), droppedGame, MessageIcon::Information});
        });
    }

    // Said once, when the window is up: the maps still show, from a cache that goes at the end.
    if (!cacheLocation_.Problem().isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            ShowMessage({QString::fromLatin1(kProductName), cacheLocation_.Problem(),
                         MessageIcon::Information});
        });
    }

    // Shown centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(), kClientSize);
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
}

Form1::~Form1() = default;

// ---------------------------------------------------------------------------------------------
// Layout

void Form1::BindControls(const QHash<QString, QWidget*>& controls) {
    Picture1 = Control<PictureBox>(controls, "Picture1");
    Picture2 = Control<PictureBox>(controls, "Picture2");
    Picture3 = Control<PictureBox>(controls, "Picture3");
    Picture4 = Control<PictureBox>(controls, "Picture4");
    Picture5 = Control<PictureBox>(controls, "Picture5");
    Picture6 = Control<PictureBox>(controls, "Picture6");
    Frame1 = Control<QWidget>(controls, "Frame1");
    Frame2 = Control<QWidget>(controls, "Frame2");
    List1 = Control<QListWidget>(controls, "List1");
    File1 = Control<FileListBox>(controls, "File1");
    Dir1 = Control<DirListBox>(controls, "Dir1");
    Drive1 = Control<DriveListBox>(controls, "Drive1");

    Image1 = Control<ImageControl>(controls, "Image1");
    Image7 = Control<ImageControl>(controls, "Image7");
    Image8 = Control<ImageControl>(controls, "Image8");
    Image11 = Control<ImageControl>(controls, "Image11");
    Image13 = Control<ImageControl>(controls, "Image13");
    Image14 = Control<ImageControl>(controls, "Image14");
    Image15 = Control<ImageControl>(controls, "Image15");
    Image17 = Control<ImageControl>(controls, "Image17");
    Image20 = Control<ImageControl>(controls, "Image20");
    Image22 = Control<ImageControl>(controls, "Image22");
    BindArray(controls, "Image2", Image2);
    BindArray(controls, "Image6", Image6);
    BindArray(controls, "Image19", Image19);
    BindArray(controls, "Image3", Image3);
    BindArray(controls, "Image4", Image4);
    BindArray(controls, "Image5", Image5);
    BindArray(controls, "Image9", Image9);
    BindArray(controls, "Image10", Image10);
    BindArray(controls, "Image12", Image12);
    BindArray(controls, "Image16", Image16);
    BindArray(controls, "Image18", Image18);
    BindArray(controls, "Image21", Image21);
    BindArray(controls, "Image23", Image23);

    BindArray(controls, "LabelFile", LabelFile);
    LabelFileUT2 = Control<LabelControl>(controls, "LabelFileUT2");
    LabelNoPicture = Control<LabelControl>(controls, "LabelNoPicture");
    LabelMapName = Control<LabelControl>(controls, "LabelMapName");
    LabelAutor = Control<LabelControl>(controls, "LabelAutor");
    LabelGame = Control<LabelControl>(controls, "LabelGame");
    LabelDir = Control<LabelControl>(controls, "LabelDir");
    LabelIleMap = Control<LabelControl>(controls, "LabelIleMap");
    LabelPicture = Control<LabelControl>(controls, "LabelPicture");
    LScr = Control<LabelControl>(controls, "LScr");

    Combo1 = Control<QComboBox>(controls, "Combo1");
    Combo2 = Control<QComboBox>(controls, "Combo2");
    Text1 = Control<QLineEdit>(controls, "Text1");
    Text2 = Control<QLineEdit>(controls, "Text2");
    Text3 = Control<QLineEdit>(controls, "Text3");
    Text4 = Control<QLineEdit>(controls, "Text4");
    NumberOfBots = Control<QLineEdit>(controls, "NumberOfBots");
    Check1 = Control<QCheckBox>(controls, "Check1");
    Check2 = Control<QCheckBox>(controls, "Check2");
    Check3 = Control<QCheckBox>(controls, "Check3");
    Check4 = Control<QCheckBox>(controls, "Check4");
    Check5 = Control<QCheckBox>(controls, "Check5");
    options_ =
        std::make_unique<OptionsPanel>(OptionControls{Combo1,
                                                      Combo2,
                                                      NumberOfBots,
                                                      Text1,
                                                      Text2,
                                                      Text3,
                                                      Text4,
                                                      {Check1, Check2, Check3, Check4, Check5}});

    // Controls without a place on the screen.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kSlideshowInterval);
    ImageList1 = new ImageList(this);
    ImageList1->setObjectName(QStringLiteral("ImageList1"));

    // The buttons and arrows start with a copy of their rest face.
    buttons_ = std::make_unique<ButtonRow>(
        std::vector<ButtonRow::Button>{{Image7, &Image9},
                                       {Image8, &Image10},
                                       {Image11, &Image12},
                                       {Image13, &Image16},
                                       {Image17, &Image18},
                                       {Image20, &Image21},
                                       {Image22, &Image23}},
        Image20, Picture6);
    buttons_->Prepare();
    Image2[0]->CopyPictureFrom(*Image3[0]);
    Image2[1]->CopyPictureFrom(*Image3[1]);
    Image1->CopyPictureFrom(*Image5[0]);
    Image11->setToolTip(QStringLiteral("Not available"));

    Drive1->SetDrives(platform::Drives());
    Drive1->SetListColor(kDriveListColor);

    Picture1->setMouseTracking(true);

    // The preview takes the list keys once clicked; the window takes them when no control has
    // the focus.
    Picture1->setFocusPolicy(Qt::ClickFocus);
}

void Form1::ConnectHandlers() {
    // Panels and the exit button.
    connect(Image1, &ImageControl::clicked, this, &Form1::Image1Click);
    connect(Image1, &ImageControl::mouseDown, this,
            [this] { Image1->CopyPictureFrom(*Image5[1]); });
    connect(Image1, &ImageControl::mouseUp, this, [this] { Image1->CopyPictureFrom(*Image5[0]); });
    connect(Image11, &ImageControl::clicked, this, [this] { TogglePanel(Picture5); });
    connect(Image20, &ImageControl::clicked, this, [this] { TogglePanel(Picture6); });
    connect(Image7, &ImageControl::clicked, this, &QWidget::close);

    // The options panel and PLAY.
    connect(LabelGame, &LabelControl::changed, this,
            [this] { options_->FillGameTypes(LabelGame->Caption()); });
    connect(Image8, &ImageControl::clicked, this, [this] { PlayClicked(); });
    connect(LabelGameFolder, &LabelControl::clicked, this, &Form1::ChooseGameFolder);

    // The hover rule.
    for (const ButtonRow::Button& button : buttons_->Buttons()) {
        connect(button.control, &ImageControl::mouseMoved, this,
                [this, control = button.control] { buttons_->OverButton(control); });
    }
    connect(Picture1, &PictureBox::mouseMoved, this, [this] { buttons_->OverPreview(); });

    // The folder panel.
    connect(Drive1, &DriveListBox::changed, this, &Form1::Drive1Change);
    connect(Drive1, &DriveListBox::gotFocus, this,
            [this] { Drive1->SetListColor(kDriveListFocusColor); });
    connect(Drive1, &DriveListBox::lostFocus, this,
            [this] { Drive1->SetListColor(kDriveListColor); });

    // The map list: the folder change, the scroll track and the arrows.
    connect(Dir1, &DirListBox::changed, this, [this] {
        pack_.Close();  // a folder chosen in the panel takes the pack's place
        list_->Dir1Change(Dir1->Path());
    });
    connect(Dir1, &DirListBox::packOpened, this,
            [this](const QString& pack) { OpenPackage(pack); });
    connect(Dir1, &DirListBox::currentOpened, this, &Form1::LeavePack);
    connect(Image14, &ImageControl::mouseDown, this,
            [this](Qt::MouseButton button, Qt::MouseButtons, QPoint position) {
                list_->Image14MouseDown(button, position.y());
            });
    connect(Image14, &ImageControl::mouseMoved, this,
            [this](Qt::MouseButtons buttons, QPoint position) {
                list_->Image14MouseMove(buttons, position.y());
            });
    for (int index = 0; index < 2; ++index) {
        connect(Image2[index], &ImageControl::mouseDown, this,
                [this, index] { list_->Image2MouseDown(index); });
        connect(Image2[index], &ImageControl::mouseUp, this,
                [this, index] { list_->Image2MouseUp(index); });
    }

    // The map selection, the list keys and the slideshow.
    for (int index = 0; index < kRows; ++index) {
        connect(LabelFile[index], &LabelControl::clicked, this,
                [this, index] { selection_->SelectMapRow(index); });
        // The downloaded maps' rows offer their install without playing.
        LabelFile[index]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(LabelFile[index], &QWidget::customContextMenuRequested, this,
                [this, index](const QPoint& at) { RowMenu(index, at); });
    }
    connect(Picture1, &PictureBox::keyDown, this,
            [this](int key) { selection_->KeyDown(VirtualKeyCode(key)); });
    connect(Timer1, &QTimer::timeout, this, [this] { selection_->Tick(); });
    // Whatever selects a map, the requirement mark follows once the selection is done.
    connect(LabelFileUT2, &LabelControl::changed, this, [this] {
        const QString name = SelectedPackage();
        needs_->MapSelected(name.isEmpty() ? QString() : PackageFile(name), pack_.MemberOf(name));
    });

    // The cache commands: Del all DDS, Refresh, Del DDS.
    connect(Image13, &ImageControl::clicked, this, [this] { commands_->EmptyCache(); });
    connect(Image17, &ImageControl::clicked, this, [this] { commands_->RebuildMapEntry(); });
    connect(Image22, &ImageControl::clicked, this, [this] { commands_->DeleteScreenshot(); });
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

// The start-up. The single-instance check comes first, before the window is made (see main);
// from the cache folder on, each step is attempted in turn and none reports an error.
void Form1::Load() {
    InitDirect3D();

    // The cache folder was made when it was chosen (ChooseCacheFolder), before the window.

    File2.SetFolder(textures_.Folder().path());
    File2.SetPattern(QStringLiteral("*.dds"));
    File2.Refresh();

    for (LabelControl* row : LabelFile) row->SetCaption(QString());
    LabelIleMap->SetCaption(QString());

    LabelNoPicture->SetCaption(QStringLiteral("Sorry...\r\nNo Picture"));

    LabelFileUT2->SetCaption(QString());
    LScr->SetCaption(QString());

    for (QLineEdit* field : {Text1, Text2, Text3, Text4}) field->setText(QStringLiteral("0"));
    for (QCheckBox* box : {Check1, Check2, Check3, Check4, Check5}) box->setChecked(false);

    // The game's downloads join the drive list once the game in use is known.
    QList<platform::Drive> drives = Drive1->Drives();
    downloads_.AddTo(drives);
    if (drives.size() != Drive1->Drives().size()) Drive1->SetDrives(drives);
    LoadSettings();

    LabelMapName->SetCaption(QStringLiteral("%1 %2").arg(kProductName, kProductVersion));
    LabelAutor->SetCaption(QString::fromLatin1(kCredit));
    LabelGame->SetCaption(QString::fromLatin1(kGameName));

    LabelDir->SetCaption(Dir1->Path());

    Frame1->move(TwipsToPixels(kFrame1Left), Frame1->y());
    Picture3->move(TwipsToPixels(kPicture3Left), Picture3->y());

    UkryjBelki();

    Picture1->SetPicture(Picture2->Picture());
    Picture1->show();
}

// The texture conversion is prepared on the main window.
void Form1::InitDirect3D() {
    textures_.InitDirect3D(static_cast<std::uintptr_t>(winId()));
}

// The conversion's objects are released after the settings are saved.
void Form1::ReleaseDirect3D() {
    textures_.ReleaseDirect3D();
}

// The shut-down: the settings are saved first, then the conversion is released. A settings file
// that cannot be written is left as it was, without a message. Nothing is handled afterwards: a
// held arrow stops repeating.
void Form1::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    list_->EndRepeats();
    Timer1->stop();
    SaveSettings();
    selection_->SelectionChanged();  // a fade in progress ends
    ReleaseDirect3D();
}

void Form1::closeEvent(QCloseEvent* event) {
    Unload();
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// The game in use

// A folder chosen under Config that holds a game becomes the game in use: the selected map is
// checked again against it.
void Form1::ChooseGameFolder() {
    const auto chooser = folderChooser_ ? folderChooser_ : [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("The game's System folder"),
                                                 start);
    };
    const bool changed = gameControl_->Choose(chooser, [this](const QString& error) {
        ShowMessage({QString::fromLatin1(kProductName), error, MessageIcon::Information});
    });
    if (!changed) return;
    needs_->GameChanged();
    const QString name = SelectedPackage();
    if (!name.isEmpty()) needs_->Check(PackageFile(name), pack_.MemberOf(name));
}

// ---------------------------------------------------------------------------------------------
// Settings

// Restores the options, then selects the saved drive and folder, whose changes fill the map list.
// A drive that cannot be selected leaves the drive list as it is; a folder that is gone leaves
// the drive's root. When neither selection gives the folder list a folder (a first start whose
// saved folder is on the drive already shown), it shows the drive's root, or the start folder
// when no drive holds the saved one. An empty saved folder is the start folder.
void Form1::LoadSettings() {
    const Settings settings = LoadSettingsFile(dataFolder_, startFolder_);
    options_->Restore(settings);

    const bool driveFound = Drive1->SelectDriveOf(settings.folder);
    Dir1->SetPath(settings.folder);
    if (Dir1->Path().isEmpty() && !(driveFound && Dir1->SetPath(Drive1->Drive()))) {
        Drive1->SelectDriveOf(startFolder_);
        Dir1->SetPath(startFolder_);
    }
}

// Writes the folder shown and the options as they stand.
void Form1::SaveSettings() {
    Settings settings;
    settings.folder = Dir1->Path();
    options_->Store(settings);
    SaveSettingsFile(dataFolder_, settings);
}

// ---------------------------------------------------------------------------------------------
// Window

void Form1::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The background bitmap is a little smaller than the client area; the edge it leaves takes
    // the colour of the skin's bottom strip.
    painter.fillRect(rect(), kWindowEdgeColor);
    painter.drawPixmap(0, 0, background_);
}

// The fixed size: any size but the client area's snaps back, except while minimised.
void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!isMinimized() && size() != kClientSize) resize(kClientSize);
}

void Form1::mouseMoveEvent(QMouseEvent*) {
    buttons_->OverBackground();
}

// The window's own keys: a key that a focused field leaves unused and passes on to the window is
// not a list key. The preview handles its keys itself.
void Form1::keyPressEvent(QKeyEvent* event) {
    if (QWidget* focused = focusWidget(); focused != nullptr && focused != this) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    selection_->KeyDown(VirtualKeyCode(event->key()));
}

// ---------------------------------------------------------------------------------------------
// Panels and faces

// Opens or closes the folder panel: the frame's visibility decides, its background follows.
void Form1::Image1Click() {
    if (Frame1->isHidden()) {
        Picture3->show();
        Frame1->show();
    } else {
        Picture3->hide();
        Frame1->hide();
    }
}

void Form1::TogglePanel(QWidget* panel) {
    panel->setVisible(panel->isHidden());
}

// ---------------------------------------------------------------------------------------------
// Folder panel

// The drive change: the folder list goes to the drive's root; a drive whose root cannot be
// opened gives way to the drive of the start folder (which runs this change once more).
void Form1::Drive1Change() {
    if (!Dir1->SetPath(Drive1->Drive())) {
        Drive1->SelectDriveOf(startFolder_);
        return;
    }
    Dir1->Refresh();
    if (!Picture3->isHidden()) Dir1->setFocus();
}

}  // namespace maplens::ui
