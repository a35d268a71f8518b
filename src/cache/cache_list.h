// The cache list File2: the names of the files in a folder that match a name pattern, in
// ascending order without regard to case, with a current position (-1 for none). Refresh reads
// the folder again; nothing else does.
#pragma once

#include <QString>
#include <QStringList>

namespace maplens {

class CacheList {
  public:
    void SetFolder(const QString& folder) { folder_ = folder; }
    const QString& Folder() const { return folder_; }
    // The pattern ('*' any run, '?' exactly one character, a backslash escapes the character
    // after it, case ignored; see MatchesPattern), for example "DM-Foo_?.dds" for a map's
    // screenshot set.
    void SetPattern(const QString& pattern) { pattern_ = pattern; }
    const QString& Pattern() const { return pattern_; }

    // Reads the folder. The current position is kept when it still names an entry, else -1.
    void Refresh();

    const QStringList& Names() const { return names_; }
    int Count() const { return static_cast<int>(names_.size()); }
    // The name at `index`; empty when there is none.
    QString Name(int index) const;

    int CurrentIndex() const { return current_; }
    // Accepts -1 and the positions of the names; false (and no change) for anything else.
    bool SetCurrentIndex(int index);
    // The name at the current position; empty for none.
    QString CurrentName() const { return Name(current_); }

  private:
    QString folder_;
    QString pattern_ = QStringLiteral("*");
    QStringList names_;
    int current_ = -1;
};

}  // namespace maplens
