#pragma once

// The main window, created (which runs discovery) and shown on screen, for the Qt Test suites.

#include "Form1Window.h"

#include <QTest>

#include <memory>

inline std::unique_ptr<TForm1Window> ShownWindow()
{
    auto window = std::make_unique<TForm1Window>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("the main window was not shown");
    return window;
}
