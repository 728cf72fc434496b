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
    std::fprintf(stderr, "Qt: %s\n", text.c_str());
    ADD_FAILURE() << "unexpected Qt message: " << text;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    qInstallMessageHandler(FailOnQtMessage);
    static int qtArgc = 1;
    if (!QnGuiInit(qtArgc, argv)) {
        std::fprintf(stderr, "no GUI could be started\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
