#include "Application.h"
#include "Form1Window.h"
#include "LibraryFailureText.h"
#include "WindowOptions.h"
#include "card_host.h"

#include <QApplication>
#include <QTimer>

#include <string>
#include <vector>

#ifdef VLM_TEST_BUILD
#include "TestCardLock.h"
#endif

int main(int argc, char *argv[])
{
#ifdef VLM_TEST_BUILD
    platform::UseTestCardLock();
#endif
    // The card host starts while the toolkit and the window do.
    zavel_ox952::StartCardHost();
    QApplication application(argc, argv);
    InitializeApplication();
    // What Qt left of the arguments once it took its own.
    std::vector<std::string> arguments;
    for (const QString &argument : application.arguments().mid(1))
        arguments.push_back(argument.toStdString());
    const TWindowOptions options = ParseWindowOptions(arguments);
    zavel_ox952::SetCallTimeout(options.CallTimeout);
    zavel_ox952::TBindFailure failure;
    const bool bound = BindCardLibrary(failure);
    TForm1Window Form1;
    Form1.show();
    // Once the window is on screen, so that the box has its owner to stand over.
    QTimer::singleShot(0, &Form1, [&] {
        if (!options.Error.empty())
            Form1.ShowLibraryFailure(options.Error);
        if (!bound)
            Form1.ShowLibraryFailure(LibraryFailureText(failure));
    });
    return application.exec();
}
