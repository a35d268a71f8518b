// The gallery page's escaping and its cards: package texts and file names reach the page only as
// text, and the script's data only as JSON that no byte can break out of.
#include "gallery/gallery_page.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <map>
#include <regex>
#include <string>

namespace maplens::gallery {
namespace {

// Occurrences of `needle` in `text`.
std::size_t Count(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    // Resuming at `at + 1` counts overlapping hits too. "<script" does not match "</script>", so
    // opening and closing tags can be counted separately.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// The text of the page's JSON data element.
std::string DataOf(const std::string& page) {
    // The page must hold this exact opening tag. The data ends at the first "</script>" after it,
    // which works only because the data itself never contains a "<", as ScriptDataTest checks.
    const std::string open = "<script type=\"application/json\" id=\"gallery-data\">";
    const std::size_t start = page.find(open);
    const std::size_t end = page.find("</script>", start);
    return page.substr(start + open.size(), end - start - open.size());
}

TEST(HtmlTextTest, EscapesMarkupAndReplacesWhatIsNoText) {
    // The inputs with controls give an explicit length, since a plain literal would stop at the
    // NUL in "a\0b". The literals are split after \x01 because a hex escape would otherwise take
    // the following "b" as another digit. Invalid bytes are replaced one by one: \xff\xfe gives
    // two replacement characters.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},
        {"<script>&\"'", "&lt;script&gt;&amp;&quot;&#39;"},
        {"&amp;", "&amp;amp;"},                     // an entity stays as typed
        {std::string("a\x01" "b\x7f", 4), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},  // controls
        {"\xff\xfe", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // no UTF-8
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // UTF-8 stays
        {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(HtmlText(c.in), c.out);
    }
}

TEST(ScriptDataTest, HoldsNoMarkupCharacterAndReadsBackAsTheTexts) {
    GalleryMap map;
    map.fileName = "a</script><script>alert(1)</script>.ut2";
    // \xE2\x80\xA8 is U+2028, a line separator that is valid UTF-8 and must survive the round trip
    // unchanged.
    map.title = "<!-- \"quoted\" & 'single' \xE2\x80\xA8 -->";
    map.author = std::string(5000, '<');
    // HTML matches tag names without regard to case, and a space ends the name, so this too would
    // close a script element.
    map.gameType = "</SCRIPT ";
    map.pictures = {"pictures/0123456789abcdef_0.png"};
    const std::string data = ScriptData({map});
    for (const char c : {'<', '>', '&'}) EXPECT_EQ(data.find(c), std::string::npos) << c;

    // Parsing the data back shows that the escapes are JSON's own. HTML entities would also pass
    // the character check above, except for their "&", but would come back as different texts.
    const QJsonArray read = QJsonDocument::fromJson(QByteArray::fromStdString(data)).array();
    ASSERT_EQ(read.size(), 1);
    const QJsonObject entry = read[0].toObject();
    EXPECT_EQ(entry["file"].toString().toStdString(), map.fileName);
    EXPECT_EQ(entry["title"].toString().toStdString(), map.title);
    EXPECT_EQ(entry["author"].toString().toStdString(), map.author);
    EXPECT_EQ(entry["gameType"].toString().toStdString(), map.gameType);
    EXPECT_FALSE(entry.contains("needs"));  // no requirements check ran
}

TEST(GalleryPageTest, HostileTextsStayInsideTheirElements) {
    GalleryMap map;
    // Each text is shaped for the place it lands in: this one closes an attribute value, the title
    // closes the list around the card, and the author opens an element inside plain content.
    map.fileName = "x\"><script>window.pwned=1</script>.ut2";
    map.title = "</li></ul><script>window.pwned=2</script>";
    map.author = "<img src=x onerror=window.pwned=3>";
    map.gameType = "\"><svg onload=window.pwned=4>";
    map.thumbnail = "pictures/0123456789abcdef_t.png";
    const std::string page = GalleryPage({map});
    // Only the page's own three script elements, its one card, and none of the texts' markup.
    EXPECT_EQ(Count(page, "<script"), 3u);
    EXPECT_EQ(Count(page, "</script>"), 3u);
    // "<li" is also the start of "<link", so a link element added to the page would change this
    // count.
    EXPECT_EQ(Count(page, "<li"), 1u);
    // The page's own thumbnail is written as `<img src="pictures/...`, with a quote after the
    // equals sign, so it does not match.
    EXPECT_EQ(Count(page, "<img src=x"), 0u);
    EXPECT_EQ(Count(page, "<svg"), 0u);
    // The counts above would also hold if the texts were dropped. These searches show that they
    // are present, in escaped form, in three different attributes.
    EXPECT_NE(page.find("data-file=\"x&quot;&gt;&lt;script&gt;window.pwned=1&lt;/script&gt;.ut2\""),
              std::string::npos);
    EXPECT_NE(page.find("alt=\"Screenshot of &lt;/li&gt;&lt;/ul&gt;&lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.find("<option value=\"&quot;&gt;&lt;svg onload=window.pwned=4&gt;\">"),
              std::string::npos);
}

TEST(GalleryPageTest, CardsShowPictureOrTitleAndTheirFacts) {
    // The size gives the rounded text expected below: 3565158 / 1048576 is just under 3.4, shown
    // as "3.4 MB".
    GalleryMap withPicture{"DM-Foo.ut2", "Foo", "Ann", "DeathMatch", 3'565'158, "pictures/a_t.png",
                           {"pictures/a_0.png"}, std::nullopt};
    GalleryMap without{"CTF-Bar.ut2", "", "", "CTFGame", 900, "", {}, std::nullopt};
    const std::string page = GalleryPage({withPicture, without});
    EXPECT_NE(page.find("<span class=\"thumb\"><img src=\"pictures/a_t.png\" alt=\"Screenshot of Foo\""),
              std::string::npos);
    EXPECT_NE(page.find("<span class=\"file\">DM-Foo.ut2</span> <span class=\"size\">3.4 MB</span>"),
              std::string::npos);
    // A map without screenshots gets a plain card named by its file when it has no title.
    EXPECT_NE(page.find("<span class=\"thumb nopicture\">CTF-Bar</span>"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"size\">900 bytes</span>"), std::string::npos);
    EXPECT_EQ(Count(page, "<span class=\"mark\">"), 0u);  // no requirements check: no mark
    // The DeathMatch map is passed first, yet CTFGame comes first here: the filter entries are
    // sorted, not listed in map order.
    EXPECT_NE(page.find("<option value=\"CTFGame\">CTFGame</option><option value=\"DeathMatch\">"),
              std::string::npos);
}

TEST(GalleryPageTest, RequirementsMarkTheCardAndReachTheScript) {
    GalleryMap lacking{"DM-A.ut2", "A", "", "", 1, "", {}, MapRequirements{{{"Rock", true}, {"Core", false}}, false}};
    GalleryMap newer{"DM-B.ut2", "B", "", "", 1, "", {}, MapRequirements{{}, true}};
    GalleryMap complete{"DM-C.ut2", "C", "", "", 1, "", {}, MapRequirements{{{"Core", false}}, false}};
    const std::string page = GalleryPage({lacking, newer, complete});
    // One hit among three maps: a package in the list does not mark a card by itself, only one
    // flagged as missing. "Core" is listed for the third map with false, so that card stays
    // unmarked.
    EXPECT_EQ(Count(page, "<span class=\"mark\">Needs packages the game lacks</span>"), 1u);
    EXPECT_EQ(Count(page, "<span class=\"mark\">Made for a newer game</span>"), 1u);
    const QJsonArray read =
        QJsonDocument::fromJson(QByteArray::fromStdString(DataOf(page))).array();
    ASSERT_EQ(read.size(), 3);
    // The script gets both packages, the present one included, each with its own flag.
    const QJsonArray needs = read[0].toObject()["needs"].toArray();
    ASSERT_EQ(needs.size(), 2);
    EXPECT_EQ(needs[0].toObject()["name"].toString(), "Rock");
    EXPECT_TRUE(needs[0].toObject()["missing"].toBool());
    EXPECT_TRUE(read[1].toObject()["newerThanGame"].toBool());
}

// The controls of text direction, each of which would turn the text around it.
const char* const kDirectionControls[] = {
    "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",  // U+202A-202E
    "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9",                  // U+2066-2069
    "\xE2\x80\x8E", "\xE2\x80\x8F", "\xD8\x9C",                                      // marks
};

TEST(GalleryPageTest, DirectionControlsInMapTextsBecomeReplacementCharacters) {
    for (const char* control : kDirectionControls) {
        // The controls are invisible and could disturb the failure message itself, so the trace
        // prints them as escaped bytes.
        SCOPED_TRACE(::testing::PrintToString(std::string(control)));
        const std::string c = control;
        // With U+202E in the middle, "gnp.exe.ut2" would be displayed backwards as "2tu.exe.png",
        // making the file look like a picture.
        GalleryMap map{"DM-" + c + "gnp.exe.ut2",
                       "Title" + c,
                       "Author" + c,
                       "Type" + c,
                       1,
                       "",
                       {},
                       MapRequirements{{{"Pack" + c, true}}, false}};
        const std::string page = GalleryPage({map});
        EXPECT_EQ(page.find(c), std::string::npos);
        EXPECT_EQ(HtmlText(c), "\xEF\xBF\xBD");
        const QJsonObject read =
            QJsonDocument::fromJson(QByteArray::fromStdString(DataOf(page))).array()[0].toObject();
        for (const char* key : {"file", "title", "author", "gameType", "name"})
            EXPECT_TRUE(read[key].toString().contains(QChar(0xFFFD))) << key;
        EXPECT_EQ(read["needs"].toArray()[0].toObject()["name"].toString(),
                  QString("Pack") + QChar(0xFFFD));
    }
    // Text in a right-to-left script stays as it is: the page sets each text apart instead.
    EXPECT_EQ(HtmlText("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
}

TEST(GalleryPageTest, GameTypesThatDifferInCaseAreOneFilterEntry) {
    auto map = [](const char* file, const char* type) {
        return GalleryMap{file, "", "", type, 1, "", {}, std::nullopt};
    };
    // The commonest spelling names the entry: CTFGame has two maps against one for ctfgame. A
    // spelling used alone is kept as it is, and the empty type adds no entry.
    const std::vector<GalleryMap> maps = {
        map("CTF-A.ut2", "ctfgame"),   map("CTF-B.ut2", "CTFGame"),
        map("CTF-C.ut2", "CTFGame"),   map("DM-A.ut2", "deathmatch"),
        map("DM-B.ut2", "DeathMatch"),  // a tie
        map("BR-A.ut2", "bombingrun"), map("X-A.ut2", "")};
    // Running from "All" to the closing select tag, this leaves no room for further entries.
    // bombingrun before CTFGame shows a sort that ignores case, as byte order would put "C" before
    // "b".
    const std::string options =
        "<option value=\"\">All</option><option value=\"bombingrun\">bombingrun</option>"
        "<option value=\"CTFGame\">CTFGame</option>"
        "<option value=\"DeathMatch\">DeathMatch</option></select>";
    // The entries do not depend on the maps' order.
    std::vector<GalleryMap> reversed(maps.rbegin(), maps.rend());
    for (const auto& given : {maps, reversed}) {
        const std::string page = GalleryPage(given);
        EXPECT_NE(page.find(options), std::string::npos);
        // Each map names its entry for the script, and keeps its own spelling on its card.
        const QJsonArray read =
            QJsonDocument::fromJson(QByteArray::fromStdString(DataOf(page))).array();
        ASSERT_EQ(read.size(), 7);
        // Keyed by the file name up to its first "-", so "CTF-A.ut2" looks up "CTF". A prefix
        // without an entry makes `at` throw.
        const std::map<QString, QString> entryOf = {
            {"CTF", "CTFGame"}, {"DM", "DeathMatch"}, {"BR", "bombingrun"}, {"X", ""}};
        for (const QJsonValue& value : read) {
            const QJsonObject entry = value.toObject();
            SCOPED_TRACE(entry["file"].toString().toStdString());
            // "type" holds the shared filter entry, so ctfgame is expected as CTFGame here.
            EXPECT_EQ(entry["type"].toString(),
                      entryOf.at(entry["file"].toString().section('-', 0, 0)));
        }
        EXPECT_NE(page.find("<span class=\"type\">ctfgame</span>"), std::string::npos);
    }
}

TEST(SizeTextTest, Units) {
    EXPECT_EQ(SizeText(0), "0 bytes");
    EXPECT_EQ(SizeText(1023), "1023 bytes");
    EXPECT_EQ(SizeText(1024), "1 KB");
    // The unit is chosen before rounding: 1048575 bytes are still below one MB, and 1023.999 KB
    // rounds up to "1024 KB". Only MB shows a decimal.
    EXPECT_EQ(SizeText(1024 * 1024 - 1), "1024 KB");
    EXPECT_EQ(SizeText(1024 * 1024), "1.0 MB");
}

}  // namespace
}  // namespace maplens::gallery
