#include "Application.h"

#include <QApplication>
#include <QFont>
#include <QStyle>

void InitializeApplication()
{
    // The application's title; the application name leaves the window's caption untouched,
    // where a display name would be appended to it.
    QApplication::setApplicationName("VLM-3307Q - UART config");
    // The form is laid out for the classic Windows look; Fusion's wider frames clip the longest
    // routing entry.
    QApplication::setStyle("Windows");
    // Where the form's font is missing, a font with its metrics keeps every text unclipped.
    QFont::insertSubstitutions("MS Sans Serif",
                               {"Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial"});
}
