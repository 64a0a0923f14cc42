#pragma once

// The form is laid out in pixels at 96 DPI; at other system DPIs every length grows with it.

#include "Layout.h"

#include <windows.h>

inline constexpr int LayoutDpi = 96;

inline int Scaled(int length, int dpi)
{
    return MulDiv(length, dpi, LayoutDpi);
}

inline RECT Scaled(const TControlRect &rect, int dpi)
{
    const int left = Scaled(rect.Left, dpi);
    const int top = Scaled(rect.Top, dpi);
    return {left, top, left + Scaled(rect.Width, dpi), top + Scaled(rect.Height, dpi)};
}

// The system DPI the process runs at (the manifest declares it DPI aware).
inline int SystemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}
