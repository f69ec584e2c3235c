#pragma once

#include <cstddef>

namespace halden {

// The panel document as the build packs it: the gzipped HTML, scrambled with
// scramblePanelBytes (panel/PanelScramble.h). Defined in a source file that
// korvo-panel-pack generates; link korvo_panel_document.
extern const unsigned char kPackedPanel[];
extern const std::size_t kPackedPanelSize;

} // namespace halden
