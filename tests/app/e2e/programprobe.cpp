// Loaded into a real Korvane32 by LD_PRELOAD, this tells a test what the
// user would see, without changing what the program does: each message
// shown (answered as soon as it is written down, so that no box waits for a
// click) and, whenever they change, the captions of the main window's open
// compositions. It writes to the file KV_PROBE_LOG names, one line each:
// "message <text>", "windows <caption>|<caption>...". Without KV_PROBE_LOG
// it does nothing.
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>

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

void writeWindows()
{
    auto* main = qobject_cast<QWidget*>(kvMainForm());
    if (!main || !main->isVisible())
        return;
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
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, writeWindows);
    timer->start(20);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
