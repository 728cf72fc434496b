// Test entry: one GUI application for the whole run, and any Qt warning we
// did not expect fails the test that caused it.
#include "qnmfcgui.h"

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

void FailOnQtMessage(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    const std::string text = msg.toStdString();
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // Popup menus and Qt's own file dialog opened on the offscreen
    // platform: it has no window stacking, input grabs or size hints to
    // offer, and says so.
    if (text == "This plugin does not support raise()" || text.rfind("This plugin does not support grabbing", 0) == 0 ||
        text == "This plugin does not support propagateSizeHints()")
        return;
    std::fprintf(stderr, "Qt: %s\n", text.c_str());
    ADD_FAILURE() << "unexpected Qt message: " << text;
}

// Child modes: the test binary run again by a test, without a GUI.
int RunChild(const std::string& mode)
{
    if (mode == "msgbox-no-gui") {
        const int answer = AfxMessageBox("Clipboard is locked by another application", MB_YESNO);
        std::printf("answer %d gui %d\n", answer, QnHasGui());
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]).rfind("--qn-child=", 0) == 0)
        return RunChild(std::string(argv[1]).substr(11));
    testing::InitGoogleTest(&argc, argv);
    qInstallMessageHandler(FailOnQtMessage);
    static int qtArgc = 1;
    if (!QnGuiInit(qtArgc, argv)) {
        std::fprintf(stderr, "no GUI could be started\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
