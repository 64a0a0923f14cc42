// Starts like the program does (binding the card library beside it, discovery against the
// simulated machine), shows the window and ends as soon as it is on screen.

#include "Application.h"
#include "Form1Window.h"
#include "zavel_ox952.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    InitializeApplication();
    std::string error;
    if (!zavel_ox952::BindLibrary(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    TForm1Window Form1;
    Form1.show();
    QTimer::singleShot(0, &application, &QApplication::quit);
    return application.exec();
}
