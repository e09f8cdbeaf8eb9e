// Korvane32, the program: one instance per user, the libraries brought up by
// the main window, the message loop, and the libraries unloaded at the end.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <memory>

#include "kvmessages.h"
#include "loadmodules.h"
#include "mainform.h"
#include "singleinstance.h"
#include "startup.h"

namespace {

int runProgram(QApplication& app, TSingleInstance& instance, const QString& commandLine)
{
    TModuleLoader loader(QCoreApplication::applicationDirPath());
    int code = 0;
    {
        auto form = std::make_unique<TKorvaneMainForm>(&loader, commandLine);
        QObject::connect(&instance, &TSingleInstance::PathReceived, form.get(),
                         &TKorvaneMainForm::OpenHandedOverFile);
        form->SetShowSplash(true);
        form->FormCreate();
        // Said with the other messages of the start, once the window is up.
        if (!instance.Problem().isEmpty())
            kvShowMessage(instance.Problem());
        if (form->Terminating()) {
            code = 1;
        } else {
            form->show();
            code = app.exec();
        }
        form.reset();
        // Windows closed in the last turn of the loop go before their
        // libraries do.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    loader.UnloadModules();
    loader.UnloadDBConnect();
    loader.UnloadHelplink();
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The data folder of the databases and the recent-files list is named
    // after the application. No display name is set: the window system would
    // add it to every caption, and the captions are the program's own texts.
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    const QString commandLine = KVJoinCommandLine(QCoreApplication::arguments().mid(1));

    TSingleInstance instance;
    if (!instance.Acquire()) {
        // The running instance opens the file; a path relative to this
        // start's folder means nothing to it, so it gets the full path.
        const QString path = KVCleanCommandLine(commandLine);
        if (path.isEmpty())
            return 0;
        switch (instance.HandOverOrTakeOver(QFileInfo(path).absoluteFilePath())) {
        case TSingleInstance::THandOver::Delivered: return 0;
        case TSingleInstance::THandOver::Failed: kvShowMessage(instance.Problem()); return 1;
        case TSingleInstance::THandOver::TakenOver: break;  // the first instance now, opening its own file
        }
    }

    try {
        return runProgram(app, instance, commandLine);
    } catch (const std::exception& e) {
        kvShowMessage(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        kvShowMessage(QStringLiteral("Korvane could not start: unknown error"));
    }
    return 1;
}
