// The program's tests run with a widget application and private per-user
// folders (runtime folder of the one-instance lock, data folder of the
// databases and the recent-files list, settings folder of the file dialogs),
// so that they never meet a running Korvane or the user's own files, and
// leave nothing behind. The settings folder stays one for the whole program:
// Qt reads its place once, at the first settings it writes.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir runtime, data, config;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
