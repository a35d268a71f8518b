/*
 * Builds the gallery page as one UTF-8 string, with no state kept between calls. GalleryPage joins
 * fixed markup, style and scripts with a filter entry per game type, a card per map and the JSON
 * of ScriptData. Map texts go through Displayable first and are then escaped for the place they
 * stand in: by HtmlText in markup, by the JSON writer and a last pass over its output in the data.
 * Two links tie markup and data together: a card's data-index is the map's place in the JSON
 * array, and FilterTypes gives both the options' values and each map's "type".
 */
#include "gallery/gallery_page.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace maplens::gallery {

// The page's style sheet and scripts (page/gallery.css, page/gallery.js, page/first_paint.js),
// built in.
extern const char* const kGalleryStyle;
extern const char* const kGalleryScript;
extern const char* const kGalleryHeadScript;

namespace {

// The controls of text direction: the embeddings and overrides (U+202A-202E), the isolates
// (U+2066-2069) and the marks (U+200E, U+200F, U+061C). In a map's text they would turn the text
// around them: a file name that reads as another, a size shown backwards.
bool IsDirectionControl(char16_t u) {
    // Each of these lies below U+10000, so testing one UTF-16 unit at a time finds them all.
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E ||
           u == 0x200F || u == 0x061C;
}

// UTF-8 text as a QString: invalid sequences become U+FFFD (QString::fromUtf8 does that), and
// so do control characters, which have no place in a page's text, and the controls of direction.
QString Displayable(std::string_view text) {
    // The length is passed because a string_view need not end in a null; a null inside the text is
    // kept here and replaced below.
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // Tab and line breaks count as control characters too. Surrogates lie outside these
        // ranges, so characters above U+FFFF stay whole.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || IsDirectionControl(u)) c = QChar(0xFFFD);
    }
    return out;
}

// The game type filter's entries, by the case-folded type: game types that differ only in letter
// case are one entry ("CTFGame", "ctfgame"), shown in the spelling most maps have, and on a tie
// in the first in code unit order, whatever the order of the maps.
QHash<QString, QString> FilterTypes(const std::vector<GalleryMap>& maps) {
    // Folded type, then exact spelling, then the number of maps: three maps of "CTFGame" and one
    // of "ctfgame" give one group "ctfgame" with the counts 3 and 1.
    QHash<QString, QHash<QString, int>> spellings;
    for (const GalleryMap& map : maps) {
        const QString type = Displayable(map.gameType);
        // A map without a game type adds no entry. The inner operator[] starts a new spelling at 0
        // before the increment.
        if (!type.isEmpty()) ++spellings[type.toCaseFolded()][type];
    }
    QHash<QString, QString> shown;
    for (auto group = spellings.cbegin(); group != spellings.cend(); ++group) {
        QString best;
        int bestCount = 0;
        for (auto spelling = group->cbegin(); spelling != group->cend(); ++spelling) {
            // QHash order can differ from run to run, so a tie must be settled by the spelling
            // itself: with two maps each, "CTFGame" beats "ctfgame", as 'C' (0x43) sorts before
            // 'c' (0x63). Counts start at 1, so the first spelling seen replaces the empty `best`.
            if (spelling.value() > bestCount ||
                (spelling.value() == bestCount && spelling.key() < best)) {
                best = spelling.key();
                bestCount = spelling.value();
            }
        }
        shown.insert(group.key(), best);
    }
    return shown;
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Quotes and backslashes are left to QJsonDocument, which escapes them when the array is written.
QJsonValue Json(std::string_view text) { return QJsonValue(Displayable(text)); }

}  // namespace

std::string HtmlText(std::string_view text) {
    QString escaped = Displayable(text).toHtmlEscaped();  // & < > "
    // This must follow toHtmlEscaped, which leaves the apostrophe alone; done earlier, the "&" of
    // "&#39;" would itself be escaped.
    escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return Utf8(escaped);
}

// Units are powers of 1024. The longest result, 2^64 bytes as "17592186044416.0 MB", fits the
// buffer with room to spare.
std::string SizeText(std::uint64_t bytes) {
    char text[32];
    if (bytes >= 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    } else if (bytes >= 1024) {
        // Adding half a unit rounds to the nearest: 1535 bytes give 1 KB, 1536 give 2 KB.
        std::snprintf(text, sizeof text, "%llu KB",
                      static_cast<unsigned long long>((bytes + 512) / 1024));
    } else {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

std::string DisplayName(const GalleryMap& map) {
    if (!map.title.empty()) return map.title;
    const std::size_t dot = map.fileName.rfind('.');
    // Just the last extension goes: "DM-Deck.v2.unr" becomes "DM-Deck.v2". A name whose one dot
    // comes first, such as ".unr", is kept whole, since cutting it would leave nothing. The result
    // is still raw text that the caller must escape.
    return dot == std::string::npos || dot == 0 ? map.fileName : map.fileName.substr(0, dot);
}

std::string ScriptData(const std::vector<GalleryMap>& maps) {
    const QHash<QString, QString> filterTypes = FilterTypes(maps);
    QJsonArray array;
    for (const GalleryMap& map : maps) {
        QJsonObject entry;
        entry[QLatin1String("file")] = Json(map.fileName);
        entry[QLatin1String("name")] = Json(DisplayName(map));
        entry[QLatin1String("title")] = Json(map.title);
        entry[QLatin1String("author")] = Json(map.author);
        entry[QLatin1String("gameType")] = Json(map.gameType);
        // The filter's entry that holds the map.
        entry[QLatin1String("type")] = filterTypes.value(Displayable(map.gameType).toCaseFolded());
        // JSON numbers are doubles here, exact for sizes up to 2^53 bytes.
        entry[QLatin1String("size")] = static_cast<double>(map.size);
        entry[QLatin1String("sizeText")] = QString::fromStdString(SizeText(map.size));
        QJsonArray pictures;
        for (const std::string& picture : map.pictures) pictures.append(Json(picture));
        entry[QLatin1String("pictures")] = pictures;
        // Without a check both keys are left out, which differs from a check that found no needs:
        // that one gives an empty "needs" array.
        if (map.requirements) {
            QJsonArray needs;
            for (const NeededPackage& package : map.requirements->packages) {
                QJsonObject need;
                need[QLatin1String("name")] = Json(package.name);
                need[QLatin1String("missing")] = package.missing;
                needs.append(need);
            }
            entry[QLatin1String("needs")] = needs;
            entry[QLatin1String("newerThanGame")] = map.requirements->newerThanGame;
        }
        array.append(entry);
    }
    // "<", ">" and "&" stand only inside JSON strings, where their \u escapes mean the same: the
    // element's text then holds no "</script" and no markup at all.
    QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    std::string out;
    // The extra eighth is a guess at the room for escapes, each of which turns one byte into six;
    // the string grows if it falls short.
    out.reserve(static_cast<std::size_t>(json.size()) + json.size() / 8);
    // Going byte by byte is sound in UTF-8, where the bytes of a multi-byte character are 0x80 or
    // above and cannot equal these three.
    for (const char c : json) {
        switch (c) {
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

void AppendCard(std::string& html, const GalleryMap& map, std::size_t index) {
    // Escaped once for both uses below, the quoted alt attribute and the element's text, because
    // HtmlText covers quotes as well.
    const std::string name = HtmlText(DisplayName(map));
    html += "<li class=\"card\" data-index=\"" + std::to_string(index) + "\" data-file=\"" +
            HtmlText(map.fileName) + "\">";
    html += "<button type=\"button\" class=\"open\" aria-haspopup=\"dialog\">";
    if (!map.thumbnail.empty()) {
        // The box holds the picture's place while the picture waits for the page's first frame.
        html += "<span class=\"thumb\"><img src=\"" + HtmlText(map.thumbnail) +
                "\" alt=\"Screenshot of " + name + "\" width=\"" + std::to_string(kThumbnailWidth) +
                "\" height=\"" + std::to_string(kThumbnailHeight) +
                "\" loading=\"lazy\" decoding=\"async\"></span>";
    } else {
        html += "<span class=\"thumb nopicture\">" + name + "</span>";
    }
    html += "<span class=\"title\">" + name + "</span>";
    if (!map.author.empty()) html += "<span class=\"author\">" + HtmlText(map.author) + "</span>";
    html += "<span class=\"meta\">";
    if (!map.gameType.empty())
        html += "<span class=\"type\">" + HtmlText(map.gameType) + "</span> ";
    html += "<span class=\"file\">" + HtmlText(map.fileName) + "</span> <span class=\"size\">" +
            SizeText(map.size) + "</span></span>";
    // A card gets one mark at most. When the map is both too new and short of packages, the newer
    // game is the one named.
    if (map.requirements && map.requirements->LacksSomething()) {
        html += map.requirements->newerThanGame
                    ? "<span class=\"mark\">Made for a newer game</span>"
                    : "<span class=\"mark\">Needs packages the game lacks</span>";
    }
    html += "</button></li>\n";
}

}  // namespace

std::string GalleryPage(const std::vector<GalleryMap>& maps) {
    QStringList types = FilterTypes(maps).values();
    // The hash hands its values out in no fixed order, so they are sorted, ignoring case first;
    // the plain comparison settles entries that are equal but for case.
    std::sort(types.begin(), types.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });

    std::string html;
    html.reserve(4096 + maps.size() * 900);
    html +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += kGeneratorTag;
    html += "\n<title>Map gallery</title>\n<style>\n";
    // Style and scripts go in unescaped, so their text must not hold the end tag of the element
    // around it.
    html += kGalleryStyle;
    html += "</style>\n<script>\n";
    html += kGalleryHeadScript;
    html +=
        "</script>\n</head>\n<body>\n<header>\n<h1>Map gallery</h1>\n"
        "<form id=\"controls\" class=\"controls\" role=\"search\" hidden>\n"
        "<label>Search <input id=\"search\" type=\"search\" autocomplete=\"off\" "
        "placeholder=\"Title, author or file\"></label>\n"
        "<label>Game type <select id=\"type\"><option value=\"\">All</option>";
    for (const QString& type : types) {
        // The types have been through Displayable already, and a second pass changes nothing. Once
        // the browser resolves the references, the value equals the "type" that ScriptData writes.
        const std::string text = HtmlText(Utf8(type));
        html += "<option value=\"" + text + "\">" + text + "</option>";
    }
    html +=
        "</select></label>\n"
        "<label>Sort by <select id=\"sort\"><option value=\"name\">Name</option>"
        "<option value=\"author\">Author</option><option value=\"size\">Size</option>"
        "</select></label>\n"
        "<output id=\"count\" aria-live=\"polite\"></output>\n</form>\n</header>\n<main>\n";
    html += "<ul id=\"cards\" class=\"cards\">\n";
    for (std::size_t i = 0; i < maps.size(); ++i) AppendCard(html, maps[i], i);
    html +=
        "</ul>\n<p id=\"nothing\" class=\"nothing\" hidden>No map matches.</p>\n</main>\n"
        "<dialog id=\"detail\" aria-labelledby=\"detail-title\">\n"
        "<button type=\"button\" id=\"close\" class=\"close\" aria-label=\"Close\">&#x2715;</button>\n"
        "<h2 id=\"detail-title\"></h2>\n"
        "<div id=\"slides\" class=\"slides\">"
        "<img id=\"slide-a\" class=\"slide shown\" alt=\"\" width=\"512\" height=\"256\">"
        "<img id=\"slide-b\" class=\"slide\" alt=\"\" width=\"512\" height=\"256\">"
        "<p id=\"slide-none\" class=\"nopicture\" hidden>No Picture</p></div>\n"
        "<p id=\"slide-count\" class=\"counter\"></p>\n"
        "<dl class=\"facts\"><dt>Author</dt><dd id=\"detail-author\"></dd>"
        "<dt>Game type</dt><dd id=\"detail-type\"></dd>"
        "<dt>File</dt><dd id=\"detail-file\"></dd>"
        "<dt>Size</dt><dd id=\"detail-size\"></dd></dl>\n"
        "<section id=\"needs\" hidden><h3>Needs</h3><p id=\"needs-newer\" class=\"mark\" hidden>"
        "Made for a newer game</p><ul id=\"needs-list\"></ul></section>\n"
        "</dialog>\n"
        "<script type=\"application/json\" id=\"gallery-data\">";
    // The data stands ahead of the main script because an inline script runs as soon as it is
    // parsed and finds just the elements before it.
    html += ScriptData(maps);
    html += "</script>\n<script>\n";
    html += kGalleryScript;
    html += "</script>\n</body>\n</html>\n";
    return html;
}

}  // namespace maplens::gallery
