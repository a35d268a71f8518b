// Form1 as the classes that do the work see it: what the extraction pipeline, the map list, the
// map selection and its slideshow, the cache commands and the launch read from the window and
// show in it. Each answer is one control's state; the work stays in those classes.
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include "platform/events.h"
#include "platform/files.h"
#include "ui/alpha_blending.h"
#include "ui/folder_lists.h"
#include "ui/form1.h"
#include "ui/image_control.h"
#include "ui/image_list.h"
#include "ui/label_control.h"
#include "ui/message_boxes.h"
#include "ui/options_panel.h"
#include "ui/picture_box.h"

namespace maplens::ui {
namespace {

// Answers the questions of the working classes from the widgets and passes their commands on, so
// most state lives in the controls themselves: a timer that runs is a slideshow that is on, a
// caption is the selected package, File1's current index is the first row's position. The map list
// calls back into these methods while it scrolls, and the cross-fade goes through Picture4 into
// Picture1. Calls that pump events can run other handlers before they return.
const QColor kRowColor{255, 255, 255};
const QColor kLitRowColor{255, 255, 0};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The options panel and the launch

QString Form1::CurrentFolder() const {
    return Dir1->Path();
}

LaunchOptions Form1::Options() const {
    return options_->Options();
}

void Form1::HideWindow() {
    hide();
}

void Form1::ShowWindow() {
    show();
}

void Form1::ShowMessage(const Message& message) {
    // A sink that is set takes the message in place of the box, so nothing waits for a click.
    if (messageSink_) {
        messageSink_(message);
        return;
    }
    ShowMessageBox(this, message);
}

// The game runs: the program ends without its shut-down, whose work the launch has done.
void Form1::EndSystem() {
    unloaded_ = true;
    // A held arrow may still be looping in ClickBar further down the stack; this makes it return
    // after its next pump.
    list_->EndRepeats();
    Timer1->stop();
    if (endSystem_) {
        endSystem_();
    } else {
        // exit only tells the event loop to end and then returns, so the callers' remaining code
        // still runs.
        QCoreApplication::exit(0);
    }
}

// ---------------------------------------------------------------------------------------------
// What the pipeline and the selection show

void Form1::SetStatusText(const QString& text) {
    LabelNoPicture->SetCaption(text);
}

void Form1::SetStatusVisible(bool visible) {
    LabelNoPicture->setVisible(visible);
}

void Form1::SetSummary(const QString& title, const QString& author, const QString& gameType) {
    LabelMapName->SetCaption(title);
    LabelAutor->SetCaption(author);
    LabelGame->SetCaption(gameType);
}

void Form1::SetSummaryVisible(bool visible) {
    for (LabelControl* label : {LabelMapName, LabelAutor, LabelGame}) label->setVisible(visible);
}

PreviewPicture& Form1::Preview() {
    return *Picture1;
}

void Form1::SetPreviewVisible(bool visible) {
    Picture1->setVisible(visible);
}

void Form1::ShowScreenshot(int position) {
    // An empty position leaves the picture that is showing.
    if (!ImageList1->Holds(position)) return;
    Picture1->SetPicture(ImageList1->Picture(position));
    Picture1->Refresh();
}

void Form1::SetCounterText(const QString& text) {
    LScr->SetCaption(text);
}

// Switching on a running timer leaves its interval running.
void Form1::SetSlideshowOn(bool on) {
    if (!on) {
        Timer1->stop();
    } else if (!Timer1->isActive()) {
        Timer1->start();
    }
}

void Form1::AddScreenshot(int position, const QString& key, const QImage& picture) {
    // QPixmap belongs to the GUI thread, so this must be called there. A position already filled
    // keeps its first picture.
    ImageList1->Add(position, key, QPixmap::fromImage(picture));
}

int Form1::ScreenshotCount() const {
    // Counts pictures, not the highest position: with 1 and 3 filled and 2 empty it gives 2, so
    // ask HasScreenshot about a single position.
    return ImageList1->Count();
}

bool Form1::HasScreenshot(int position) const {
    return ImageList1->Holds(position);
}

QString Form1::PackageFolder() const {
    return Dir1->Path();
}

void Form1::PumpEvents() {
    // ClickBar relies on this to have an arrow's release handled between two steps.
    platform::PumpEvents();
}

QString Form1::RowText(int row) const {
    return row >= 0 && row < static_cast<int>(LabelFile.size()) ? LabelFile[row]->Caption()
                                                                : QString();
}

bool Form1::RowBarShown(int row) const {
    // isHidden asks about the bar's own setting, so a lit row counts as lit even while the whole
    // window is hidden.
    return row >= 0 && row < static_cast<int>(LabelFile.size()) && !Image6[row]->isHidden();
}

int Form1::FirstShownPosition() const {
    return File1->ListIndex();
}

int Form1::PackageCount() const {
    return File1->ListCount();
}

// Compares the whole name, extension and case included, and gives the first match, or -1 for none.
int Form1::PackagePosition(const QString& fileName) const {
    for (int position = 0; position < File1->ListCount(); ++position) {
        if (File1->List(position) == fileName) return position;
    }
    return -1;
}

QString Form1::SelectedPackage() const {
    return LabelFileUT2->Caption();
}

void Form1::SetSelectedPackage(const QString& fileName) {
    // SetCaption raises `changed` even for the same text, so selecting a package again still
    // notifies.
    LabelFileUT2->SetCaption(fileName);
}

bool Form1::FolderPanelOpen() const {
    return !Frame1->isHidden();
}

void Form1::ShowPictureCaption() {
    LabelPicture->show();
}

void Form1::ClearPictures() {
    Picture1->ClearPicture();
    Picture4->ClearPicture();
}

// First step of the cross-fade: the next picture goes into Picture4 while Picture1 keeps the old
// one. On false neither box has changed.
bool Form1::LoadIncoming(int position) {
    if (!ImageList1->Holds(position)) return false;
    Picture4->SetPicture(ImageList1->Picture(position));
    Picture4->Refresh();
    return true;
}

void Form1::BlendIncoming(int alpha) {
    // Works on the backing images of both boxes, so LoadIncoming has to come first.
    AlphaBlending(Picture1->BackingImage(), Picture4->BackingImage(), alpha);
    Picture1->Refresh();
}

void Form1::TakeIncoming() {
    // Ends the fade by making the incoming picture Picture1's own, in place of the blended
    // drawing.
    Picture1->SetPicture(Picture4->Picture());
    Picture1->Refresh();
}

void Form1::SetWaitPointer(bool on) {
    SetPointer(on ? Pointer::Hourglass : Pointer::Default);
}

void Form1::SetWindowEnabled(bool enabled) {
    setEnabled(enabled);
}

void Form1::ClearTextureOffsets() {
    // The list control and the pipeline's own offsets are emptied together so that they stay in
    // step.
    List1->clear();
    pipeline_->ClearTextureOffsets();
}

void Form1::ClearScreenshots() {
    ImageList1->Clear();
}

void Form1::LoadMapScreenshots(const QString& fileName) {
    pipeline_->LoadMapScreenshots(fileName);
}

// ---------------------------------------------------------------------------------------------
// The map list

void Form1::ZawartoscFile(int odPoz) {
    list_->ZawartoscFile(odPoz);
}

void Form1::UkryjBelki() {
    list_->UkryjBelki();
}

void Form1::PokazBelke(int jaka) {
    list_->PokazBelke(jaka);
}

void Form1::ClickBar(int Index) {
    list_->ClickBar(Index);
}

void Form1::SetRowText(int row, const QString& text) {
    // Unlike RowText, this checks no range: `row` must be 0 to 6, as in the map list's loops.
    LabelFile[row]->SetCaption(text);
}

// A lit row has its bar and a yellow text; the others are white.
void Form1::SetRowLit(int row, bool lit) {
    Image6[row]->setVisible(lit);
    LabelFile[row]->SetForeColor(lit ? kLitRowColor : kRowColor);
}

QString Form1::PackageName(int position) const {
    return File1->List(position);
}

void Form1::SetFirstShownPosition(int position) {
    File1->SetListIndex(position);
}

void Form1::ListPackages(const QString& folder) {
    // The order decides: the pack answers first, then the downloads, and only a folder neither
    // shows is read from disk through File1's path.
    if (pack_.Shows(folder)) {
        File1->SetNames(pack_.Names());
        return;
    }
    // The downloaded maps go by their real names, in the order of the cache's list.
    if (downloads_.Shows(folder)) {
        File1->SetNames(downloads_.ReadNames());
        return;
    }
    File1->SetPath(folder);
    File1->Refresh();
}

void Form1::SetCountText(const QString& text) {
    LabelIleMap->SetCaption(text);
}

void Form1::SetFolderText(const QString& text) {
    LabelDir->SetCaption(text);
}

int Form1::ThumbTop() const {
    // Read in twips because a step can be less than a pixel: with 100 packages it is 960 / 101,
    // about 9.5 twips of the 15 in a pixel, and reading pixels back would lose the fraction.
    return Image15->TopTwips();
}

void Form1::SetThumbTop(int twips) {
    Image15->MoveTwips(Image15->LeftTwips(), twips);
}

bool Form1::ArrowShowsPressedFace(int Index) const {
    // Compares which control the face was copied from, not the pixels. An arrow given a picture of
    // its own shows neither face.
    return Image2[Index]->ShowsPictureOf(*Image4[Index]);
}

bool Form1::ArrowShowsRestFace(int Index) const {
    return Image2[Index]->ShowsPictureOf(*Image3[Index]);
}

void Form1::ShowArrowFace(int Index, bool pressed) {
    Image2[Index]->CopyPictureFrom(pressed ? *Image4[Index] : *Image3[Index]);
}

// ---------------------------------------------------------------------------------------------
// What the cache commands read and change

bool Form1::SlideshowOn() const {
    return Timer1->isActive();
}

void Form1::EndCrossFade() {
    // Told that the selection changed, selection_ ends a fade that may be running further down the
    // stack.
    selection_->SelectionChanged();
}

bool Form1::PreviewHoldsPicture() const {
    return !Picture1->Picture().isNull();
}

void Form1::ClearPreviewPicture() {
    Picture1->ClearPicture();
}

void Form1::SetPointer(Pointer pointer) {
    switch (pointer) {
        case Pointer::Default:
            // Default drops the window's own cursor, whereas Arrow sets one explicitly.
            unsetCursor();
            break;
        case Pointer::Arrow:
            setCursor(Qt::ArrowCursor);
            break;
        case Pointer::Hourglass:
            setCursor(Qt::WaitCursor);
            break;
    }
}

bool Form1::Ask(const Question& question) {
    return AskQuestion(this, question);
}

}  // namespace maplens::ui
