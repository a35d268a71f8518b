/*
 * Builds the one-line JSON reports by appending to strings, with no JSON library. Text values pass
 * through JsonString, which walks its input one UTF-8 sequence at a time and escapes or replaces
 * what a JSON literal may not hold, so the report builders can insert names and error texts as
 * they are. Numbers, booleans and null are appended bare. The functions share no mutable state and
 * can be called in any order.
 */
#include "cli/scan_report.h"

#include <cstdint>

#include "package/text_encoding.h"

namespace maplens::cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not valid.
std::size_t Utf8SequenceLength(std::string_view text) {
    // Reads through an unsigned type: where char is signed, 0xC3 would be negative and fail the
    // range tests below. The text must not be empty, since byte 0 is read before any size check.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length;
    char32_t cp;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms. The mask keeps the
    // lead's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this also keeps the loop from reading
    // past the view.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not valid.
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        // E0 80 80 decodes to 0, below the three-byte minimum of 0x800, and ED A0 80 decodes to
        // the surrogate 0xD800; both have well-formed bytes and are caught only here.
        return 0;
    }
    return length;
}

}  // namespace

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    while (!utf8.empty()) {
        const std::size_t length = Utf8SequenceLength(utf8);
        if (length == 0) {
            out += kReplacement;
            // Skips a single byte, so a valid character after a broken sequence survives: E2 82
            // followed by 'A' becomes two U+FFFD and then 'A'.
            utf8.remove_prefix(1);
            continue;
        }
        const char c = utf8.front();
        if (length > 1) {
            out.append(utf8.substr(0, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
        utf8.remove_prefix(length);
    }
    out += '"';
    return out;
}

std::string ScanReport(std::string_view file, const PackageScan& scan) {
    std::string out = "{\"file\": " + JsonString(file);
    // The package texts must be decoded before they are quoted; raw Windows-1250 letters above
    // 0x7F would mostly be invalid UTF-8 and turn into U+FFFD.
    out += ", \"title\": " + JsonString(Windows1250ToUtf8(scan.summary.title));
    out += ", \"author\": " + JsonString(Windows1250ToUtf8(scan.summary.author));
    out += ", \"gameType\": " + JsonString(Windows1250ToUtf8(scan.summary.gameType));
    out += ", \"textureFormat\": " + std::to_string(static_cast<int>(scan.format));
    out += ", \"textureOffsets\": [";
    for (std::size_t i = 0; i < scan.offsets.size(); ++i) {
        if (i != 0) out += ", ";
        out += std::to_string(scan.offsets[i]);
    }
    out += "]}";
    return out;
}

std::string RequirementsReport(std::string_view file, const MapRequirements& requirements) {
    const auto boolean = [](bool value) { return value ? "true" : "false"; };
    std::string out = "{\"file\": " + JsonString(file);
    out += ", \"version\": " + std::to_string(requirements.version);
    out += ", \"gameVersion\": ";
    out += requirements.gameVersion ? std::to_string(*requirements.gameVersion) : "null";
    out += ", \"newerThanGame\": ";
    out += boolean(requirements.newerThanGame);
    out += ", \"needs\": [";
    for (std::size_t i = 0; i < requirements.needs.size(); ++i) {
        const RequiredPackage& package = requirements.needs[i];
        if (i != 0) out += ", ";
        out += "{\"package\": " + JsonString(package.name) + ", \"file\": ";
        if (package.file) {
            // In the system's own form: the folder given to --game joined with the package's
            // own part would otherwise mix separators on Windows.
            std::filesystem::path file = *package.file;
            // make_preferred changes the path in place, hence the local copy of the const
            // requirement's file. u8string gives UTF-8 on every system, which JsonString expects.
            const std::u8string path = file.make_preferred().u8string();
            out += JsonString(std::string_view(reinterpret_cast<const char*>(path.data()),
                                               path.size()));
        } else {
            out += "null";
        }
        // Written even with nothing missing, as "[]", so scripts can rely on the field; "error"
        // below appears only when there is one.
        out += ", \"missing\": [";
        for (std::size_t k = 0; k < package.missing.size(); ++k) {
            if (k != 0) out += ", ";
            out += JsonString(package.missing[k]);
        }
        out += ']';
        if (!package.error.empty()) out += ", \"error\": " + JsonString(package.error);
        out += '}';
    }
    out += "], \"complete\": ";
    out += boolean(requirements.complete);
    out += '}';
    return out;
}

std::string ErrorReport(std::string_view file, std::string_view error) {
    return "{\"file\": " + JsonString(file) + ", \"error\": " + JsonString(error) + "}";
}

}  // namespace maplens::cli
