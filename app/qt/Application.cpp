#include "Application.h"

#include "Console.h"
#include "Layout.h"
#include "zavel_ox952.h"

#include <QApplication>
#include <QFont>
#include <QStyle>

#include <string>

void InitializeApplication()
{
    // The application's title; the application name leaves the window's caption untouched,
    // where a display name would be appended to it.
    QApplication::setApplicationName(Form1Layout.ApplicationTitle);
    // The form is laid out for the classic Windows look; Fusion's wider frames clip the longest
    // routing entry.
    QApplication::setStyle("Windows");
    // Where the form's font is missing, a font with its metrics keeps every text unclipped.
    QFont::insertSubstitutions(Form1Layout.FontFace,
                               {"Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial"});
}

bool BindCardLibrary(zavel_ox952::TBindFailure &failure)
{
    if (zavel_ox952::BindHostedLibrary(failure))
        return true;
    Write(TStream::Errors, failure.Error + "\n");
    return false;
}
