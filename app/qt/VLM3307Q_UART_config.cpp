#include "Application.h"
#include "Form1Window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    InitializeApplication();
    BindCardLibrary();
    TForm1Window Form1;
    Form1.show();
    return application.exec();
}
