// The mark of a map that the game cannot load as it is: when the selected map needs packages or
// objects the game lacks, or was made for a newer game, a short mark shows over the preview and
// its list on hover or click. Nothing shows for a complete map, for one whose tables cannot be
// read, or when the game is not installed. The check starts once the selection's work is done, so
// that the summary and the first screenshot come as fast as without it, and runs on a thread of
// its own: a map whose tables are huge or a game folder on a slow drive never holds up a click.
// Its answer is shown on the window's thread, and only while its map is still the one selected.
// The window is reached through RequirementsView only.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "package/map_requirements.h"

namespace maplens::ui {

// The window's parts that the mark reads and changes.
class RequirementsView {
  public:
    virtual ~RequirementsView() = default;
    // The mark LabelNeeds with its short text, its list as the hover text.
    virtual void ShowRequirementMark(const QString& mark, const QString& details) = 0;
    virtual void HideRequirementMark() = 0;
    // True while the selection's work holds the window (disabled).
    virtual bool SelectionBusy() const = 0;
    // Calls `call` from the event loop, after what is pending now.
    virtual void Defer(std::function<void()> call) = 0;
    // The same from any thread: `call` runs on the window's thread, from its event loop.
    virtual void Deliver(std::function<void()> call) = 0;
};

// The mark's short text and its list for a map's requirements; no text when the map can load.
struct RequirementTexts {
    QString mark;
    QString details;
};
RequirementTexts DescribeRequirements(const MapRequirements& requirements);

class RequirementMark {
  public:
    // `systemFolder` gives the game's System folder (empty: no game); it is asked once, at the
    // first check.
    RequirementMark(RequirementsView& view, std::function<QString()> systemFolder);
    // Waits for the check under way, if any; what it would have shown is dropped.
    ~RequirementMark();
    RequirementMark(const RequirementMark&) = delete;
    RequirementMark& operator=(const RequirementMark&) = delete;

    // The selected map is now the package file `mapPath` (empty: none), or, with `member`, that
    // member of the pack `mapPath`: the mark goes at once, and the check follows once the
    // selection's work is done.
    void MapSelected(const QString& mapPath, const std::string& member = {});
    // Starts the check of `mapPath` (or of its `member`) now; the mark is shown or hidden when it
    // ends, unless another map was selected or checked meanwhile. A check asked for while one
    // runs replaces any that waits.
    void Check(const QString& mapPath, const std::string& member = {});
    // The game in use changed: the mark goes, and the next check asks for the game again.
    void GameChanged();

  private:
    class Worker;
    // What the check found, on the window's thread.
    void Show(unsigned generation, const RequirementTexts& texts);

    RequirementsView& view_;
    std::function<QString()> systemFolder_;
    bool gameAsked_ = false;
    std::unique_ptr<Worker> worker_;  // made at the first check
    unsigned generation_ = 0;         // a check of a map no longer selected shows nothing
    // Held by the answers on their way to the window: gone with the mark, so that an answer
    // that arrives after it does nothing.
    std::shared_ptr<RequirementMark*> alive_;
};

}  // namespace maplens::ui
