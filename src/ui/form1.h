// The main window: the skinned window of fixed size with every control of the layout, its
// start-up and shut-down, the three panel toggles, the hover faces of the bottom buttons and the
// folder panel. The seven-row map list lives in MapList, the map selection, the list keys and
// the slideshow in MapSelection, the cache work in ScreenshotPipeline, the cache commands in
// CacheCommands, the settings file and the launch of the game in src/launch; the window shows
// what they ask for.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "cache/cache_commands.h"
#include "cache/cache_list.h"
#include "cache/cache_location.h"
#include "cache/screenshot_pipeline.h"
#include "cache/texture_service.h"
#include "launch/game_choice.h"
#include "launch/game_launcher.h"
#include "launch/program_folders.h"
#include "platform/drives.h"
#include "ui/button_row.h"
#include "ui/downloads_place.h"
#include "ui/game_folder_control.h"
#include "ui/map_list.h"
#include "ui/map_selection.h"
#include "ui/pack_place.h"
#include "ui/requirement_mark.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTimer;

namespace maplens::ui {

class DirListBox;
class DriveListBox;
class FileListBox;
class ImageControl;
class ImageList;
class LabelControl;
class NeedsLabel;
class OptionsPanel;
class PictureBox;

// The product's texts.
inline constexpr char kProductName[] = "Map Lens";
inline constexpr char kProductVersion[] = "1.2 Beta";
inline constexpr char kCredit[] = "Mira Kestrel, Lantern Works team";
inline constexpr char kGameName[] = "Unreal Tournament 2003";

class Form1 : public QWidget,
              public MapDisplay,
              public SelectionWindow,
              public CommandWindow,
              public MapListWindow,
              private LaunchHost {
    Q_OBJECT

  public:
    // Builds the window and runs its start-up. The cache folder and the settings file live in
    // `folders.data`; the map list starts in `folders.start` when the settings name no folder.
    explicit Form1(const ProgramFolders& folders, QWidget* parent = nullptr);
    // The same for a program that keeps everything in its own folder, `programFolder`.
    explicit Form1(const QString& programFolder, QWidget* parent = nullptr);
    ~Form1() override;

    QString DataFolder() const { return dataFolder_; }
    // Why the cache and the settings cannot be kept in the data folder; empty when they can.
    QString DataFolderProblem() const { return cacheLocation_.Problem(); }
    QString StartFolder() const { return startFolder_; }

    // Shows the folder of the map package file `path` with that package selected, as the
    // folder panel and a click on its row would. False when it is not a package in a folder
    // that can be shown; the folder is shown all the same when it can be. A pack (zip, 7z, rar,
    // umod, uz2) becomes the place itself, its maps the list, its first map selected; false when
    // it cannot be read (said in a message) or holds no map.
    bool OpenPackage(const QString& path);
    // The texture conversion service, ready from start-up to shut-down.
    TextureService& Textures() { return textures_; }
    // The cache folder's file list.
    const CacheList& CacheFiles() const { return File2; }
    // The extraction pipeline that shows the selected map.
    ScreenshotPipeline& Pipeline() { return *pipeline_; }
    // The map selection and the slideshow. Whatever else changes what the preview shows (the
    // cache commands) calls its SelectionChanged.
    MapSelection& Selection() { return *selection_; }

    // The map list (MapList). Positions are 0-based; the first shown position is File1's
    // current index.
    void ZawartoscFile(int odPoz) override;
    void UkryjBelki() override;
    void PokazBelke(int jaka) override;
    void ClickBar(int Index) override;

    // MapDisplay
    void SetStatusText(const QString& text) override;
    void SetStatusVisible(bool visible) override;
    void SetSummary(const QString& title, const QString& author, const QString& gameType) override;
    void SetSummaryVisible(bool visible) override;
    PreviewPicture& Preview() override;
    void SetPreviewVisible(bool visible) override;
    void ShowScreenshot(int position) override;
    void SetCounterText(const QString& text) override;
    void SetSlideshowOn(bool on) override;
    void AddScreenshot(int position, const QString& key, const QImage& picture) override;
    int ScreenshotCount() const override;
    bool HasScreenshot(int position) const override;
    QString PackageFolder() const override;
    QString PackageFile(const QString& fileName) const override;
    bool ScanMapPackage(const QString& packagePath, const QString& mapName,
                        PackageScan& scan) override;
    void PumpEvents() override;

    // SelectionWindow (besides the list methods and what MapDisplay has)
    QString RowText(int row) const override;
    bool RowBarShown(int row) const override;
    int FirstShownPosition() const override;
    int PackageCount() const override;
    int PackagePosition(const QString& fileName) const override;
    QString SelectedPackage() const override;
    void SetSelectedPackage(const QString& fileName) override;
    bool FolderPanelOpen() const override;
    void Image1Click() override;
    void ShowPictureCaption() override;
    void ClearPictures() override;
    bool LoadIncoming(int position) override;
    void BlendIncoming(int alpha) override;
    void TakeIncoming() override;
    void SetWaitPointer(bool on) override;
    void SetWindowEnabled(bool enabled) override;
    void ClearTextureOffsets() override;
    void ClearScreenshots() override;
    void LoadMapScreenshots(const QString& fileName) override;

    // MapListWindow (besides what the other interfaces have)
    void SetRowText(int row, const QString& text) override;
    void SetRowLit(int row, bool lit) override;
    QString PackageName(int position) const override;
    void SetFirstShownPosition(int position) override;
    void ListPackages(const QString& folder) override;
    void SetCountText(const QString& text) override;
    void SetFolderText(const QString& text) override;
    int ThumbTop() const override;
    void SetThumbTop(int twips) override;
    bool ArrowShowsPressedFace(int Index) const override;
    bool ArrowShowsRestFace(int Index) const override;
    void ShowArrowFace(int Index, bool pressed) override;

    // CommandWindow (besides what MapDisplay and SelectionWindow have)
    bool SlideshowOn() const override;
    void EndCrossFade() override;
    bool PreviewHoldsPicture() const override;
    void ClearPreviewPicture() override;
    void SetPointer(Pointer pointer) override;
    bool Ask(const Question& question) override;

    // The client area in pixels (8265 x 6930 twips).
    static constexpr QSize kClientSize{551, 462};

    // Where message boxes go: a modal box unless a sink is set (tests answer them there).
    using MessageSink = std::function<void(const Message&)>;
    void SetMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }
    // How the launch ends the program; by default the application's event loop ends at once.
    void SetEndSystem(std::function<void()> endSystem) { endSystem_ = std::move(endSystem); }
    // How the game's folder is chosen: asked with the folder to start in, answers the folder
    // chosen or nothing. By default the system's folder chooser.
    using FolderChooser = GameFolderControl::FolderChooser;
    void SetFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Layout
    void BindControls(const QHash<QString, QWidget*>& controls);
    void ConnectHandlers();

    // Start-up and shut-down
    void Load();
    void Unload();
    void InitDirect3D() override;
    void ReleaseDirect3D() override;

    // Settings
    void LoadSettings();
    void SaveSettings() override;

    // The options panel and the launch
    QString CurrentFolder() const override;
    LaunchOptions Options() const override;
    void HideWindow() override;
    void ShowWindow() override;
    void ShowMessage(const Message& message) override;
    void EndSystem() override;
    // A click on the game control of the options panel.
    void ChooseGameFolder();

    // Panels and faces
    void TogglePanel(QWidget* panel);

    // Folder panel
    void Drive1Change();
    // True while the folder panel shows the downloaded maps.
    bool InDownloads() const;
    // The pack `path` as the place; false when it cannot be read (said) or holds no map.
    bool OpenPack(const QString& path);
    // The folder the pack was opened from instead of the pack.
    void LeavePack();
    // PLAY: a downloaded map or a pack's map is installed first (asked), then played from the
    // game's folder.
    void PlayClicked();
    // Installs the downloaded map `name` with what it needs, or the pack the map is in, asking
    // first and reporting after; the map's file in the game when it is there afterwards, else
    // empty.
    QString InstallIntoGame(const QString& name);
    // The context menu of row `row` of the map list.
    void RowMenu(int row, const QPoint& at);

    QString dataFolder_;
    QString startFolder_;
    CacheLocation cacheLocation_;
    TextureService textures_;
    QPixmap background_;
    bool unloaded_ = false;
    MessageSink messageSink_;
    std::function<void()> endSystem_;
    FolderChooser folderChooser_;
    GameChoice gameChoice_;
    DownloadsPlace downloads_{gameChoice_};
    PackPlace pack_{gameChoice_};
    std::unique_ptr<ScreenshotPipeline> pipeline_;
    std::unique_ptr<MapSelection> selection_;
    std::unique_ptr<MapList> list_;
    std::unique_ptr<CacheCommands> commands_;
    std::unique_ptr<OptionsPanel> options_;
    // The mark of a selected map that the game cannot load as it is, over the preview.
    NeedsLabel* LabelNeeds = nullptr;
    // The game in use, at the top of the options panel; a click chooses the game's folder.
    LabelControl* LabelGameFolder = nullptr;
    std::unique_ptr<GameFolderControl> gameControl_;
    std::unique_ptr<ButtonRow> buttons_;
    std::unique_ptr<RequirementMark> needs_;

    // Controls of the layout, by their layout names.
    PictureBox* Picture1 = nullptr;
    PictureBox* Picture2 = nullptr;
    PictureBox* Picture3 = nullptr;
    PictureBox* Picture4 = nullptr;
    PictureBox* Picture5 = nullptr;
    PictureBox* Picture6 = nullptr;
    QWidget* Frame1 = nullptr;
    QWidget* Frame2 = nullptr;
    QTimer* Timer1 = nullptr;
    QListWidget* List1 = nullptr;
    FileListBox* File1 = nullptr;
    CacheList File2;  // the cache folder's files
    ImageList* ImageList1 = nullptr;
    DirListBox* Dir1 = nullptr;
    DriveListBox* Drive1 = nullptr;

    ImageControl* Image1 = nullptr;
    ImageControl* Image7 = nullptr;
    ImageControl* Image8 = nullptr;
    ImageControl* Image11 = nullptr;
    ImageControl* Image13 = nullptr;
    ImageControl* Image14 = nullptr;
    ImageControl* Image15 = nullptr;
    ImageControl* Image17 = nullptr;
    ImageControl* Image20 = nullptr;
    ImageControl* Image22 = nullptr;
    std::array<ImageControl*, 2> Image2{};
    std::array<ImageControl*, 7> Image6{};
    std::array<ImageControl*, 3> Image19{};

    // The face store.
    using FacePair = std::array<ImageControl*, 2>;
    FacePair Image3{}, Image4{}, Image5{}, Image9{}, Image10{}, Image12{}, Image16{}, Image18{},
        Image21{}, Image23{};

    std::array<LabelControl*, 7> LabelFile{};
    LabelControl* LabelFileUT2 = nullptr;
    LabelControl* LabelNoPicture = nullptr;
    LabelControl* LabelMapName = nullptr;
    LabelControl* LabelAutor = nullptr;
    LabelControl* LabelGame = nullptr;
    LabelControl* LabelDir = nullptr;
    LabelControl* LabelIleMap = nullptr;
    LabelControl* LabelPicture = nullptr;
    LabelControl* LScr = nullptr;

    // The options panel.
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* NumberOfBots = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check5 = nullptr;
};

}  // namespace maplens::ui
