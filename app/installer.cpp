// The installer's start: the application object, its title and host hooks, the main window
// (whose creation starts the fade-in and the music), the hidden information viewer, and the
// message loop, which shows the main window and runs until the close sequence ends it.
#include "app/application.h"
#include "app/main.h"
#include "app/nfo.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The title names the program to the window system (its class and task bar entry). It is
    // not the display name, which Qt would append to every window's caption.
    QApplication::setApplicationName(ApplicationTitle);
    InstallQtHostHooks();

    TForm1 Form1;
    TForm2 Form2;
    Form1.SetForm2(&Form2);
    Form1.show();
    return application.exec();
}
