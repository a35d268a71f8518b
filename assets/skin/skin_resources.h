// The window's skin bitmaps, shipped inside the program as Qt resources ":/skin/<file>".
#pragma once

namespace maplens {

// Registers the skin resources. Linking maplens_skin registers them already; the call is for
// code that loads them before static initialisation has run, and may be repeated.
void InitSkinResources();

}  // namespace maplens
