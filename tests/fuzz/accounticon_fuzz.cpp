// Fuzz target: the account pane's link icons: a downloaded icon file read
// and decoded with the icon tab's caps and scaled to 32 x 32, as
// CIconTabCtrl::SetTabIconFile does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "controls/skin/icontabctrl.h"
#include "picturefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxImage icon;
    if (LoadOutsideIcon(WriteFuzzFile(data, size), CIconTabCtrl::kIconLimits, 32, icon) &&
        icon.GetSize() != wxSize(32, 32))
        std::abort();
    return 0;
}
