// The game writes map texts in Windows-1250 (Central European); these turn them into Unicode.
#pragma once

#include <string>
#include <string_view>

namespace maplens {

// The character of one Windows-1250 byte; U+FFFD for the five bytes that have none.
char32_t Windows1250CodePoint(unsigned char byte);

// UTF-8 text of Windows-1250 bytes.
std::string Windows1250ToUtf8(std::string_view bytes);

}  // namespace maplens
