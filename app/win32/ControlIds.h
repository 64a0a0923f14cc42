#pragma once

// Child window IDs of the form's controls, from their place in Form1Controls.

#include "Layout.h"

#include <cstring>

// IsDialogMessageW turns Enter and Escape into IDOK (1) and IDCANCEL (2) commands; no control may
// answer to those, or Escape would press whichever button held ID 2.
inline constexpr int FirstControlId = 100;

inline int ControlId(const char *name)
{
    for (size_t i = 0; i < Form1Controls.size(); ++i)
        if (std::strcmp(Form1Controls[i].Name, name) == 0)
            return FirstControlId + static_cast<int>(i);
    return 0;
}

inline const TControlLayout *ControlLayout(int id)
{
    const int index = id - FirstControlId;
    if (index < 0 || index >= static_cast<int>(Form1Controls.size()))
        return nullptr;
    return &Form1Controls[static_cast<size_t>(index)];
}
