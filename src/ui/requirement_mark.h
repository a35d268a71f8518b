// The mark of a map that the game cannot load as it is: when the selected map needs packages or
// objects the game lacks, or was made for a newer game, a short mark shows over the preview and
// its list on hover or click. Nothing shows for a complete map, for one whose tables cannot be
// read, or when the game is not installed. The check runs once the selection's work is done, so
// that the summary and the first screenshot come as fast as without it. The window is reached
// through RequirementsView only.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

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

    // The selected map is now the package file `mapPath` (empty: none): the mark goes at once,
    // and the check follows once the selection's work is done.
    void MapSelected(const QString& mapPath);
    // Checks `mapPath` now and shows or hides the mark.
    void Check(const QString& mapPath);

  private:
    RequirementsView& view_;
    std::function<QString()> systemFolder_;
    std::unique_ptr<RequirementChecker> checker_;  // made at the first check
    unsigned generation_ = 0;  // a deferred check of a map no longer selected does nothing
};

}  // namespace maplens::ui
