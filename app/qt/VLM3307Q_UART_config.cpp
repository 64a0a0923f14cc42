#include "Application.h"
#include "Form1Window.h"
#include "LibraryFailureText.h"

#include <QApplication>
#include <QTimer>

#ifdef VLM_TEST_BUILD
#include "TestCardLock.h"
#endif

int main(int argc, char *argv[])
{
#ifdef VLM_TEST_BUILD
    platform::UseTestCardLock();
#endif
    QApplication application(argc, argv);
    InitializeApplication();
    zavel_ox952::TBindFailure failure;
    const bool bound = BindCardLibrary(failure);
    TForm1Window Form1;
    Form1.show();
    // Once the window is on screen, so that the box has its owner to stand over.
    if (!bound)
        QTimer::singleShot(0, &Form1,
                           [&] { Form1.ShowLibraryFailure(LibraryFailureText(failure)); });
    return application.exec();
}
