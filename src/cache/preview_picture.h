// The preview picture as the conversion service paints into it: a 512x256 backing image that
// keeps what is drawn while persistent drawing is on, shown on screen by Refresh. The window's
// Picture1 implements it; tests use a plain double.
#pragma once

#include <QColor>
#include <QImage>

namespace maplens {

class PreviewPicture {
public:
    virtual ~PreviewPicture() = default;

    virtual QImage& BackingImage() = 0;
    virtual QColor BackgroundColor() const = 0;
    virtual void Refresh() = 0;
    virtual void SetPersistentDrawing(bool on) = 0;
    virtual bool PersistentDrawing() const = 0;
};

}  // namespace maplens
