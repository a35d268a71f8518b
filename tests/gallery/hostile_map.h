// A map package whose texts and file name hold what a page must show as text and never run:
// markup, a script, quotes, "&", control characters, a control of text direction, bytes that are
// no UTF-8, very long text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/package_builder.h"

namespace maplens::testing {

// The title as the package holds it (62 characters, the longest title the scanner takes).
inline const std::string kHostileTitle = "<img src=x onerror=\"window.pwned=1\">&amp;'\"</script>x";
// An author far longer than a card: a closing script tag and a script, then filler.
inline const std::string kHostileAuthor =
    "</script><script>window.pwned=2</script><b>bold</b>&lt;" + std::string(700, 'W');
// The game type reference: the scanner takes its bytes uncleaned, control characters, DEL and
// bytes that are no UTF-8 included.
inline const std::string kHostileGameTypeRef =
    "XGame.x<svg onload=window.pwned=3>\x01\x7f\xff\xfe";
// A file name with a right-to-left override (U+202E, which would turn the rest of its line
// around), markup, quotes, "&", a control character and a byte that is no UTF-8.
inline const std::string kHostileFileName = std::string("Evil\xE2\x80\xAE<i>\"&'\x01\xff.ut2");

inline std::vector<std::uint8_t> HostilePackage() {
    PackageBuilder package;
    package.Tag().Fill(500).Summary(kHostileTitle, kHostileAuthor, kHostileGameTypeRef).Fill(300);
    package.Texture(TextureKind::Dxt1, nullptr, 10, 0x21).Fill(200);
    return package.Build();
}

}  // namespace maplens::testing
