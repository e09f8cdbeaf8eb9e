// Loaded into a real Korvane32 by LD_PRELOAD, this tells a test what the
// user would see, without changing what the program does: each message
// shown (answered as soon as it is written down, so that no box waits for a
// click) and, whenever they change, the captions of the main window's open
// compositions. It writes to the file KV_PROBE_LOG names, one line each:
// "message <text>", "windows <caption>|<caption>...". The signal SIGUSR1
// closes the main window, as its close box does. Without KV_PROBE_LOG it
// does nothing.
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>
#include <csignal>

#include "kvmessages.h"
#include "kvwindowmessages.h"

namespace {

void writeLine(const QByteArray& line)
{
    QFile log(qEnvironmentVariable("KV_PROBE_LOG"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(line + '\n');
}

QByteArray oneLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return line.toUtf8();
}

class ProbeSink : public KVMessageSink {
public:
    void ShowMessage(const QString& text) override { writeLine("message " + oneLine(text)); }
    void Beep() override {}
    int Ask(const QString& text, const QStringList&) override
    {
        writeLine("question " + oneLine(text));
        return -1;
    }
    int ExecModal(QDialog*) override { return 0; }
};

ProbeSink probeSink;
QByteArray lastWindows;
volatile std::sig_atomic_t closeAsked = 0;

void askClose(int) { closeAsked = 1; }

void writeWindows()
{
    auto* main = qobject_cast<QWidget*>(kvMainForm());
    if (!main || !main->isVisible())
        return;
    if (closeAsked) {
        closeAsked = 0;
        main->close();
        return;
    }
    QStringList captions;
    if (auto* area = main->findChild<QMdiArea*>())
        for (QMdiSubWindow* sub : area->subWindowList())
            captions << sub->windowTitle();
    const QByteArray line = "windows " + oneLine(captions.join(QLatin1Char('|')));
    if (line != lastWindows) {
        lastWindows = line;
        writeLine(line);
    }
}

void startProbe()
{
    if (qEnvironmentVariableIsEmpty("KV_PROBE_LOG"))
        return;
    kvSetMessageSink(&probeSink);
    struct sigaction close = {};
    close.sa_handler = askClose;
    sigemptyset(&close.sa_mask);
    ::sigaction(SIGUSR1, &close, nullptr);
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, writeWindows);
    timer->start(20);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
