// The application entry: the window set in its fixed order, then the message loop.
#include "platform/programstart.h"
#include "shell/application.h"
#include "widgets/picturethreads.h"
#ifdef CORVANA_WITH_UI_DUMP
#include "shell/uidump.h"
#endif

int main(int, char** argv) {
    corvana::platform::startProgram();
    const corvana::widgets::PictureThreads pictureThreads; // outlives the application object
    // Qt gets the program's name only: the tool takes no options, Qt's own (-platformpluginpath,
    // -plugin) included.
    int qtArgc = 1;
    corvana::TApplication app(qtArgc, argv);
#ifdef CORVANA_WITH_UI_DUMP
    corvana::ui::InstallUiDump(); // the test twin only, and only with CORVANA_UI_DUMP set
#endif
    return corvana::RunWindowSet(app);
}
