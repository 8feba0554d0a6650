// Entry of the window tests: the application object of the tool (its error safety net and
// WebEngine's start-up attributes), offscreen, WebEngine allowed to run as root. The engine gets
// a fake camera and microphone, so that a page's request for them reaches the permission
// question instead of failing for want of a device.
#include <gtest/gtest.h>

#include "shell/application.h"
#include "widgets/picturethreads.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const corvana::widgets::PictureThreads pictureThreads; // outlives the application object
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QByteArray flags = qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")
                                 ? QByteArray("--disable-gpu --no-sandbox")
                                 : qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --use-fake-device-for-media-stream");
    corvana::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
