/*
 * Lays one picture over another through a QPainter, with the alpha as its opacity.
 */
#include "ui/alpha_blending.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace maplens::ui {

void AlphaBlending(QImage& target, const QImage& source, int alpha) {
    alpha = std::clamp(alpha, 0, kOpaque);
    // A QPainter cannot begin on a null image.
    if (alpha == 0 || target.isNull() || source.isNull()) return;
    QPainter painter(&target);
    painter.setOpacity(static_cast<qreal>(alpha) / kOpaque);
    painter.drawImage(0, 0, source);
}

}  // namespace maplens::ui
