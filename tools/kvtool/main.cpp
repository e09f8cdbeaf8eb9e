// kvtool: makes, reads, composes and converts compositions from the command
// line with the program's own factory, engine and modules, without a window.
//   kvtool new FILE.kvp
//   kvtool info [--events] [--midi] FILE
//   kvtool compose FILE --from T --to T [--seed N] -o OUT
//   kvtool convert IN OUT
//   kvtool record FILE --arm NAME[,NAME] --input IN.mid --from T --to T -o OUT
//   kvtool preset save FILE OBJECT
//   kvtool preset load FILE OBJECT -o OUT
//   kvtool db list TABLE
//   kvtool paste IN --copy NAME FROM TO --into NAME AT END [--algo [options]] -o OUT
// Times are ticks, 240 to the quarter note; the extension of a file picks
// its reader or writer (.kvp, .mid; .sco is written only, with its .orc).
#include <QApplication>
#include <cstdio>

#include "commands.h"
#include "dbcommands.h"
#include "toolruntime.h"

namespace {

const char* const usage =
    "usage: kvtool new FILE.kvp\n"
    "       kvtool info [--events] [--midi] FILE\n"
    "       kvtool compose FILE --from T --to T [--seed N] -o OUT\n"
    "       kvtool convert IN OUT\n"
    "       kvtool record FILE --arm NAME[,NAME] --input IN.mid --from T --to T -o OUT\n"
    "       kvtool preset save FILE OBJECT\n"
    "       kvtool preset load FILE OBJECT -o OUT\n"
    "       kvtool db list TABLE\n"
    "       kvtool db theme FILE --from T --to T --tracks I[,J...]\n"
    "       kvtool db progression FILE OBJECT [--chords TEXT]\n"
    "       kvtool paste IN --copy NAME FROM TO --into NAME AT END -o OUT\n"
    "              [--algo [--transpose N] [--invert] [--mirror AXIS] [--retrograde]\n"
    "                      [--slide N] [--qstart T] [--qdur T] [--scale PCT]]\n"
    "Times are ticks, 240 to the quarter note; the extension picks the file's kind\n"
    "(.kvp project, .mid standard MIDI file, .sco Csound score and orchestra, written only).\n"
    "Writing NAME.sco also writes NAME.orc beside it, replacing a file of that name.\n";

int run(const QStringList& arguments)
{
    using TCommand = int (*)(const TToolContext&, const QStringList&);
    const struct {
        const char* name;
        TCommand command;
    } commands[] = {
        {"new", CommandNew},
        {"info", CommandInfo},
        {"compose", CommandCompose},
        {"convert", CommandConvert},
        {"record", CommandRecord},
        {"preset", CommandPreset},
        {"db", CommandDb},
        {"paste", CommandPaste},
    };
    TCommand command = nullptr;
    for (const auto& c : commands)
        if (!arguments.isEmpty() && arguments[0] == QLatin1String(c.name))
            command = c.command;
    if (!command) {
        std::fputs(usage, stderr);
        return 2;
    }

    // Libraries may still report while the process ends: the sink outlives them.
    static TToolSink sink;
    kvSetMessageSink(&sink);
    TToolRuntime runtime(QCoreApplication::applicationDirPath());
    // A record run feeds a memory input; no other command has ports.
    runtime.MemoryPorts = command == CommandRecord;
    int code = 1;
    // What the database says of itself (a file that cannot be used) is no
    // failure of the modules: the command goes on without it.
    const int databaseSaid = runtime.LoadDatabase() ? sink.Shown : 0;
    if (!runtime.Load())
        code = kvToolFail(runtime.Error);
    else if (sink.Shown > databaseSaid)
        code = kvToolFail(QStringLiteral("The program's modules could not be set up"));
    else
        code = command(TToolContext{runtime.Factory, runtime.Engine, &sink, runtime.MaxMidi, runtime.Ports},
                       arguments.mid(1));
    std::fflush(stdout);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    // The factory's forms need a widget application; the tool shows none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The composition database lives in the data folder named after the
    // program, as the program's does.
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    try {
        return run(QCoreApplication::arguments().mid(1));
    } catch (const std::exception& e) {
        return kvToolFail(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return kvToolFail(QStringLiteral("unknown error"));
    }
}
