// The gallery's page: one HTML file with its style and its script inside, the cards of every map
// in plain HTML (they show without the script) and the maps' data for the script as JSON in a
// <script type="application/json"> element. Every text is escaped where it stands: HTML text and
// attribute values are entity-escaped, and the JSON carries "<", ">" and "&" as \u escapes, so
// that no package byte can end the element or start markup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gallery/gallery_map.h"

namespace maplens::gallery {

// The width and height of the cards' pictures; the large screenshots keep their 512x256.
inline constexpr int kThumbnailWidth = 192;
inline constexpr int kThumbnailHeight = 96;

// What the page's head says of its maker: a page that carries it is a gallery run's to replace.
inline constexpr char kGeneratorTag[] =
    "<meta name=\"generator\" content=\"maplens-scan gallery\">";

// The whole page for `maps`, in the order given (the page sorts by name at first).
std::string GalleryPage(const std::vector<GalleryMap>& maps);

// `text` as it may stand in HTML text or a quoted attribute value: invalid UTF-8 sequences,
// control characters and the controls of text direction (which would reorder the page's text
// around them) become U+FFFD, and & < > " ' become character references.
std::string HtmlText(std::string_view text);

// `maps` as the JSON array the page's script reads, safe inside a <script> element.
std::string ScriptData(const std::vector<GalleryMap>& maps);

// "3.4 MB", "812 KB", "17 bytes": a package's size on its card.
std::string SizeText(std::uint64_t bytes);

// The name a map is known by: its title, else its file name less the extension.
std::string DisplayName(const GalleryMap& map);

}  // namespace maplens::gallery
