// The cross-fade step of the slideshow: one picture laid over another with a constant opacity.
#pragma once

class QImage;

namespace maplens::ui {

// The largest alpha: fully opaque.
inline constexpr int kOpaque = 255;

// Draws `source` over `target` from their top-left corners with the constant opacity
// alpha / 255 (0 leaves `target` as it is, 255 covers it); alpha is limited to 0 ... 255. Parts
// of `source` outside `target` are left off, and the rest of `target` stays as it is.
void AlphaBlending(QImage& target, const QImage& source, int alpha);

}  // namespace maplens::ui
