#include "skin/skin_resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitSkin() {
    Q_INIT_RESOURCE(skin);
}

namespace maplens {

void InitSkinResources() {
    InitSkin();
}

}  // namespace maplens
