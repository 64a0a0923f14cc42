#include "Application.h"
#include "Unit1.h"
#include "zavel_ox952.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    InitializeApplication();

    // Without the card library the window still opens and reports the library error.
    std::string error;
    if (!zavel_ox952::BindLibrary(error))
        std::fprintf(stderr, "%s\n", error.c_str());

    TForm1 Form1;
    Form1.show();
    return application.exec();
}
