// Colour texts of the label mark-up: "r,g,b", "#rrggbb" or a colour name.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

class CHtmlColor {
public:
    explicit CHtmlColor(const char* text);
    virtual ~CHtmlColor() = default;

    // Black (0) when the text could not be read.
    COLORREF GetColor() const { return m_color; }

    // The name table, in alphabetical order (for tests and pickers).
    static std::size_t GetNameCount();
    static const char* GetName(std::size_t index);
    static COLORREF GetNamedColor(std::size_t index);

private:
    COLORREF m_color = 0;
};
