/*
 * Runs kvtool's commands on compositions without the main window, through the factory, engine, I/O
 * controller and MIDI pieces held in a TToolContext. A command parses its arguments with
 * parseArguments and TOption, opens the input through the factory into a TRoot, changes it, and
 * writes it with save, where the output's extension picks the writer. A failure prints a line to
 * stderr and gives exit status 1. A problem the program itself reports reaches
 * TToolSink::ShowMessage, which counts it, so commands compare Shown before and after a step.
 * Engine runs are waited on by composeAndWait, and any dialog the program opens is answered by the
 * sink's Answer callback instead of a person.
 */
#include "commands.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "abstrcompenv.h"
#include "abstreditor.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "abstriocontroller.h"
#include "kvwindowmessages.h"
#include "maxmidi.h"
#include "maxmidimemory.h"
#include "smffile.h"
#include "meiterator.h"
#include "regularfile.h"
#include "scorefiles.h"
#include "typeid.h"

namespace {

// A composition the tool opened or made; deleting it closes nothing else.
using TRoot = std::unique_ptr<TAbstrMusicObject>;

// Receives the engine's messages in place of the main window.
class TDoneWatcher : public QObject {
public:
    // Set as soon as the done message arrives, which can happen before composeAndWait enters its
    // loop; the loop is then skipped.
    bool Done = false;
    // Null until the loop exists, so an early done message only sets Done.
    QEventLoop* Loop = nullptr;
    // Every event is reported as handled; only the done message does anything.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Type(WM_COMPOSEDONE)) {
            Done = true;
            if (Loop)
                Loop->quit();
        }
        return true;
    }
};

// How long the tool waits for the done message once the engine no longer
// composes the tree: the worker posts it just after it leaves the run.
const int doneCheckMs = 50;
// 40 checks at 50 ms give the engine about two seconds of not composing before the wait gives up.
const int doneGraceChecks = 40;

// Returns null after printing why, so callers just return 1.
TRoot open(const TToolContext& context, const QString& path)
{
    // A link that loops names something; the reader says what.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        kvToolFail(QStringLiteral("%1: no such file").arg(path));
        return nullptr;
    }
    // TRoot deletes the opened composition when the command returns, on every path.
    TRoot root(context.Factory->OpenFile(path));
    // The factory has said why, a file no reader takes among them.
    if (!root)
        kvToolFail(QStringLiteral("%1 cannot be opened").arg(path));
    return root;
}

// A write counts as failed when the program reports a message during Save, or when the expected
// file is missing afterwards. For a score, the first of its two names is the one checked. Returns
// the exit status.
int save(const TToolContext& context, TAbstrMusicObject* root, const QString& path)
{
    const int before = context.Sink->Shown;
    context.Factory->Save(path, root);
    if (context.Sink->Shown != before)
        return kvToolFail(QStringLiteral("%1 was not written").arg(path));
    // The score's writer, picked whatever the extension's case, names its
    // two files as it writes them.
    const bool score = path.endsWith(QLatin1String(".sco"), Qt::CaseInsensitive);
    const QStringList files = score ? kvScoreFiles(path) : QStringList{path};
    if (!QFileInfo::exists(files[0]))
        return kvToolFail(QStringLiteral("%1 was not written (the extension picks the writer: .kvp, .mid or .sco)")
                              .arg(path));
    // A score comes with its orchestra, which replaced any file of that name:
    // the user is told of both.
    if (score)
        QTextStream(stdout) << QStringLiteral("Wrote %1 and %2\n").arg(files[0], files[1]);
    return 0;
}

// One event as "info --events" lists it; a note also has its pitch.
struct TEventLine {
    int Time, Duration;
    bool HasPitch;
    // Read only when HasPitch is set; otherwise 0.
    int Pitch;
};

// The events of an object through its enumerator or, for a kind without
// one, through a copy of its whole range; false when it has neither.
bool collectEvents(TAbstrParameters* parms, std::vector<TEventLine>& out)
{
    // Pitch is asked only of note tracks. HasPitch stays false when the property lookup fails.
    const bool notes = parms->GetParmTypeFlags() & obfNoteTrack;
    std::unique_ptr<TMEIterator> it(parms->GetTMEventEnumerator());
    if (it) {
        for (TMEvent* e = it->First(); e; e = it->Next()) {
            QVariant pitch;
            const bool hasPitch = notes && parms->GetTMEPropertyValue(e, QStringLiteral("Pitch"), pitch);
            out.push_back({e->Time, e->Duration, hasPitch, pitch.toInt()});
        }
        return true;
    }
    // Without an enumerator the whole range, 0 to INT_MAX ticks, is copied. Each copy is freed
    // with kvFreeEvent once read, and no pitch is read this way.
    TMEventVector copies;
    parms->CopyTMEventRange(copies, 0, std::numeric_limits<int>::max());
    for (TMEvent* e : copies) {
        out.push_back({e->Time, e->Duration, false, 0});
        kvFreeEvent(e);
    }
    // An object read this way that has no events gives false, so info prints no count for it, just
    // as for an object with neither way.
    return !out.empty();
}

// Anything that does not convert to an int, an empty variant included, prints as 0.
int attribute(TAbstrParameters* parms, const char* name)
{
    QVariant value;
    parms->GetAttributeValue(QString::fromLatin1(name), value);
    return value.toInt();
}

// What an object gives the MIDI file writer, at absolute times, each record
// as its time and four bytes in hex; the composition's timing and key.
void printMidi(QTextStream& out, const QString& indent, TAbstrParameters* parms)
{
    // Only the composition object prints its timing and key line, before its records.
    if (parms->GetParmTypeFlags() & obfComposition) {
        out << indent << " ";
        for (const char* name : {"TicksPerBeat", "BeatsPerMeasure", "Measures", "KeySignature", "BaseDuration"})
            out << ' ' << name << ' ' << attribute(parms, name);
        out << '\n';
    }
    MidiEvent* raw = nullptr;
    // The array DataToMidi returns through raw is owned by records and freed with delete[]. A null
    // array prints no records whatever the count.
    const int count = parms->DataToMidi(&raw, true);
    std::unique_ptr<MidiEvent[]> records(raw);
    for (int i = 0; records && i < count; ++i) {
        const MidiEvent& e = records[i];
        // Each byte prints as two zero-padded hex digits: Status 0x90, Data1 60, Data2 100 and
        // Data3 0 give "90 3c 64 00".
        out << indent << "  Record " << e.Time
            << QStringLiteral(" %1 %2 %3 %4")
                   .arg(e.Status, 2, 16, QLatin1Char('0'))
                   .arg(e.Data1, 2, 16, QLatin1Char('0'))
                   .arg(e.Data2, 2, 16, QLatin1Char('0'))
                   .arg(e.Data3, 2, 16, QLatin1Char('0'))
            << '\n';
    }
}

bool parseTime(const QString& text, int& time)
{
    // The whole text must be a number and not negative, so "-5", "" and "12x" all fail. time is
    // written even on failure.
    bool ok = false;
    time = text.toInt(&ok);
    return ok && time >= 0;
}

// One option of a command: its name, how many arguments follow it as its
// values, and what takes them, answering why they are wrong (empty when
// they are taken).
struct TOption {
    QString Name;
    // The number of following arguments taken as the option's values; 0 makes a flag.
    int Values;
    // Returns an empty string when the values are taken, otherwise the message to print.
    std::function<QString(const QStringList& values)> Take;
};

// Walks a command's arguments: each option with its values, and the one
// argument that is no option, the input file. False after saying why; the
// usage for an argument it does not know.
bool parseArguments(const QStringList& arguments, const std::vector<TOption>& options, QString& input,
                    const QString& usage)
{
    // Arguments are taken in order, so an option's Take runs after every earlier one's, and a
    // repeated option runs Take again.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const auto option = std::find_if(options.begin(), options.end(), [&](const TOption& o) {
            // An option matches only when all its values follow. For ["in.kvp", "--from"], 1 + 1 <
            // 2 is false, so "--from" falls through to the usage.
            return o.Name == a && i + o.Values < arguments.size();
        });
        if (option != options.end()) {
            // Values are taken as they stand, so "-3" after --from reaches parseTime instead of
            // being read as an option.
            const QString error = option->Take(arguments.mid(i + 1, option->Values));
            if (!error.isEmpty()) {
                kvToolFail(error);
                return false;
            }
            i += option->Values;
        } else if (!a.startsWith(QLatin1Char('-')) && input.isEmpty()) {
            input = a;
        } else {
            kvToolFail(usage);
            return false;
        }
    }
    return true;
}

TOption textOption(const char* name, QString& text)
{
    // The lambda keeps a reference to text, so the string must outlive the TOption; each command's
    // locals do.
    return {QLatin1String(name), 1, [&text](const QStringList& values) {
                text = values[0];
                return QString();
            }};
}

TOption timeOption(const char* name, int& time)
{
    // name is kept as a pointer; every caller passes a string literal.
    return {QLatin1String(name), 1, [name, &time](const QStringList& values) {
                return parseTime(values[0], time)
                           ? QString()
                           : QStringLiteral("%1 takes a time in ticks (240 to the quarter note)").arg(QLatin1String(name));
            }};
}

// An object's name and a range of ticks, as Copy and Paste take them.
TOption rangeOption(const char* name, QString& object, int& from, int& to)
{
    return {QLatin1String(name), 3, [name, &object, &from, &to](const QStringList& values) {
                // object is set even when a time then fails, but the failure ends the command.
                object = values[0];
                return parseTime(values[1], from) && parseTime(values[2], to)
                           ? QString()
                           : QStringLiteral("%1 takes a name and two times in ticks").arg(QLatin1String(name));
            }};
}

// Starts a run of the engine that composes `object` and waits for its done
// message; false when none came.
bool composeAndWait(const TToolContext& context, TAbstrMusicObject* object, const std::function<void()>& start)
{
    // The watcher becomes the main form before start runs, so a done message posted during start
    // reaches it.
    TDoneWatcher watcher;
    kvSetMainForm(&watcher);
    start();
    QEventLoop loop;
    // Loop is set only after start, so an early done message quits nothing and is seen through
    // Done.
    watcher.Loop = &loop;
    QTimer check;
    int idle = 0;
    // idle counts every check at which the engine is not composing object, without resetting; the
    // 41st such check ends the wait.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (watcher.Done || (!context.Engine->IsComposing(object) && ++idle > doneGraceChecks))
            loop.quit();
    });
    check.start(doneCheckMs);
    // Delivers messages already posted, so a run that finished within start is seen without
    // entering the loop.
    QCoreApplication::sendPostedEvents(&watcher);
    if (!watcher.Done)
        loop.exec();
    check.stop();
    // The main form is cleared before the watcher goes out of scope.
    kvSetMainForm(nullptr);
    return watcher.Done;
}

}  // namespace

// The count lets commands detect a reported problem by comparing Shown around a step.
void TToolSink::ShowMessage(const QString& text)
{
    ++Shown;
    ShowNotice(text);
}

void TToolSink::ShowNotice(const QString& text)
{
    std::fprintf(stderr, "kvtool: %s\n", text.toLocal8Bit().constData());
}

int TToolSink::Ask(const QString& text, const QStringList&)
{
    std::fprintf(stderr, "kvtool: %s (not answered)\n", text.toLocal8Bit().constData());
    return -1;
}

// Answer is set only while an algorithmic paste runs.
int TToolSink::ExecModal(QDialog* dialog)
{
    return Answer ? Answer(dialog) : 0;  // a tool shows no dialog: as if cancelled
}

// Returns 1 so a command can return the failure as its exit status.
int kvToolFail(const QString& text)
{
    std::fprintf(stderr, "kvtool: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int CommandNew(const TToolContext& context, const QStringList& arguments)
{
    // save picks the writer from the extension of this one argument.
    if (arguments.size() != 1)
        return kvToolFail(QStringLiteral("usage: kvtool new FILE.kvp"));
    TRoot root(context.Factory->NewComposition());
    if (!root)
        return kvToolFail(QStringLiteral("No composition kind is registered in Components"));
    return save(context, root.get(), arguments[0]);
}

int CommandInfo(const TToolContext& context, const QStringList& arguments)
{
    QStringList files = arguments;
    // The flags may appear anywhere and more than once; removeAll leaves only the file.
    const bool listEvents = files.removeAll(QStringLiteral("--events")) > 0;
    const bool listMidi = files.removeAll(QStringLiteral("--midi")) > 0;
    if (files.size() != 1)
        return kvToolFail(QStringLiteral("usage: kvtool info [--events] [--midi] FILE"));
    TRoot root = open(context, files[0]);
    if (!root)
        return 1;
    QTextStream out(stdout);
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    for (TAbstrMusicObject* node : nodes) {
        // Depth counts the node's ancestors, two spaces each, so an object two parents down is
        // indented four spaces.
        int depth = 0;
        for (TAbstrMusicObject* up = node->GetParent(); up; up = up->GetParent())
            ++depth;
        const QString indent(2 * depth, QLatin1Char(' '));
        TAbstrParameters* parms = node->GetParameters();
        out << indent << node->GetName() << " ["
            << (parms ? kvTypeIdText(parms->GetParmTypeID()) : QStringLiteral("----")) << ']';
        std::vector<TEventLine> events;
        // The count prints only when collectEvents finds events or an enumerator. Otherwise events
        // stays empty, and --events lists nothing.
        if (parms && collectEvents(parms, events))
            out << ((parms->GetParmTypeFlags() & obfNoteTrack) ? " notes " : " events ") << events.size();
        if (parms)
            out << " flags 0x" << QStringLiteral("%1").arg(uint32_t(parms->GetParmTypeFlags()), 8, 16, QLatin1Char('0'))
                << " LoopOn " << attribute(parms, "LoopOn") << " LoopCount " << attribute(parms, "LoopCount");
        out << '\n';
        if (listEvents)
            for (const TEventLine& e : events) {
                out << indent << "  Time " << e.Time << " Duration " << e.Duration;
                if (e.HasPitch)
                    out << " Pitch " << e.Pitch;
                out << '\n';
            }
        if (listMidi && parms)
            printMidi(out, indent, parms);
        // The cast gives null for null parms or for parameters that are not TAbstrAlgoParameters,
        // so only those list variables.
        if (auto* algorithm = dynamic_cast<TAbstrAlgoParameters*>(parms))
            for (int i = 0; i < algorithm->GetControlVariableCount(); ++i)
                out << indent << "  variable " << algorithm->GetControlVariableName(i)
                    << (algorithm->GetControlVariableSelected(i) ? " selected" : " not selected") << '\n';
    }
    return 0;
}

int CommandCompose(const TToolContext& context, const QStringList& arguments)
{
    const QString usage = QStringLiteral("usage: kvtool compose FILE --from T --to T [--seed N] -o OUT");
    QString input, output;
    // -1 marks a time not given, since parseTime takes no negative time.
    int from = -1, to = -1;
    bool seeded = false;
    int seed = 0;
    const TOption seedOption = {QStringLiteral("--seed"), 1, [&](const QStringList& values) {
                                    bool ok = false;
                                    seed = values[0].toInt(&ok);
                                    // seeded is set even on a bad number, but the error ends the
                                    // command.
                                    seeded = true;
                                    return ok ? QString() : QStringLiteral("--seed takes a whole number");
                                }};
    if (!parseArguments(arguments, {timeOption("--from", from), timeOption("--to", to), seedOption,
                                    textOption("-o", output)},
                        input, usage))
        return 1;
    // --from, --to, the input and -o are all required.
    if (input.isEmpty() || output.isEmpty() || from < 0 || to < 0)
        return kvToolFail(usage);
    if (to <= from)
        return kvToolFail(QStringLiteral("--to must be after --from"));
    if (!context.Engine)
        return kvToolFail(QStringLiteral("No composition engine"));

    TRoot root = open(context, input);
    if (!root)
        return 1;
    if (seeded) {
        TParametersVector parms;
        // The seed goes to the SeedValue attribute of every parameters object CollectParameters
        // gathers from the root.
        root->CollectParameters(parms, 0);
        for (TAbstrParameters* p : parms)
            p->SetAttributeValue(QStringLiteral("SeedValue"), seed);
    }

    // A message shown while composing counts as failure even when the done message came.
    const int before = context.Sink->Shown;
    if (!composeAndWait(context, root.get(), [&] { context.Engine->ComposeAll(root.get(), from, to, false); }))
        return kvToolFail(QStringLiteral("The composition did not run"));
    if (context.Sink->Shown != before)
        return kvToolFail(QStringLiteral("Composing %1 failed").arg(input));
    return save(context, root.get(), output);
}

int CommandConvert(const TToolContext& context, const QStringList& arguments)
{
    if (arguments.size() != 2)
        return kvToolFail(QStringLiteral("usage: kvtool convert IN OUT"));
    // Converting is opening then saving, so the output's extension alone chooses the format
    // written.
    TRoot root = open(context, arguments[0]);
    if (!root)
        return 1;
    return save(context, root.get(), arguments[1]);
}

namespace {

// The channel messages of a MIDI file's tracks in time order (a stable
// merge, so the file's own order holds at one tick), times at 240 ticks to
// the quarter note.
bool readChannelMessages(const QString& path, std::vector<MidiEvent>& messages)
{
    QByteArray bytes;
    QString reason;
    // The file is read under the kMaxSmfFileSize limit; any refusal prints its reason.
    if (kvReadRegularFile(path, kMaxSmfFileSize, bytes, reason) != KVFileRefusal::None) {
        kvToolFail(QStringLiteral("%1 cannot be read: %2").arg(path, reason));
        return false;
    }
    try {
        // Only status bytes from 0x80 to 0xEF are kept; anything from 0xF0 up is dropped.
        const SmfFile smf = ReadSmf(bytes);
        for (const SmfTrack& track : smf.Tracks)
            for (const MidiEvent& event : track.Events)
                if (event.Status >= 0x80 && event.Status < 0xF0)
                    messages.push_back(event);
    } catch (const EMidiFileError& e) {
        kvToolFail(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(e.what())));
        return false;
    }
    // Tracks are appended in file order, so at one tick the stable sort keeps earlier tracks'
    // messages first.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.Time < b.Time; });
    return true;
}

std::vector<uint8_t> messageBytes(const MidiEvent& event)
{
    const uint8_t bytes[] = {event.Status, event.Data1, event.Data2};
    // kvMidiMessageSize decides how many of the three bytes are sent, and Data3 never is: a size
    // of 2 sends Status and Data1.
    return std::vector<uint8_t>(bytes, bytes + kvMidiMessageSize(event.Status));
}

}  // namespace

int CommandRecord(const TToolContext& context, const QStringList& arguments)
{
    const QString usage =
        QStringLiteral("usage: kvtool record FILE --arm NAME[,NAME] --input IN.mid --from T --to T -o OUT");
    QString input, midiInput, output;
    QStringList armed;
    int from = -1, to = -1;
    const TOption armOption = {QStringLiteral("--arm"), 1, [&](const QStringList& values) {
                                   // --arm may repeat, and each takes a comma list; empty parts
                                   // are skipped, so "a,,b" arms a and b.
                                   armed += values[0].split(QLatin1Char(','), Qt::SkipEmptyParts);
                                   return QString();
                               }};
    if (!parseArguments(arguments, {timeOption("--from", from), timeOption("--to", to), armOption,
                                    textOption("--input", midiInput), textOption("-o", output)},
                        input, usage))
        return 1;
    if (input.isEmpty() || output.isEmpty() || midiInput.isEmpty() || armed.isEmpty() || from < 0 || to < 0)
        return kvToolFail(usage);
    if (to <= from)
        return kvToolFail(QStringLiteral("--to must be after --from"));
    TAbstrIOController* controller = context.Factory->GetAudioController();
    // Recording needs the controller, the MaxMidi clock and the ports together.
    if (!controller || !context.MaxMidi || !context.Ports)
        return kvToolFail(QStringLiteral("No device controller: nothing can be recorded"));

    std::vector<MidiEvent> messages;
    if (!readChannelMessages(midiInput, messages))
        return 1;
    TRoot root = open(context, input);
    if (!root)
        return 1;

    // Exactly the named tracks record; the others' switches are put back.
    std::vector<std::pair<TAbstrInstrument*, bool>> others;
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    // Every armed name must match a node with an instrument before any switch is changed.
    for (const QString& name : armed) {
        TAbstrInstrument* instrument = nullptr;
        for (TAbstrMusicObject* node : nodes)
            if (node->GetName() == name && node->GetParameters() && node->GetParameters()->GetInstrument())
                instrument = node->GetParameters()->GetInstrument();
        if (!instrument)
            return kvToolFail(QStringLiteral("%1 has no track named \"%2\" with an instrument").arg(input, name));
    }
    for (TAbstrMusicObject* node : nodes) {
        TAbstrInstrument* instrument = node->GetParameters() ? node->GetParameters()->GetInstrument() : nullptr;
        if (!instrument)
            continue;
        // Every node with an armed name records, duplicates included. Every other instrument's
        // switch is saved in others and turned off.
        if (armed.contains(node->GetName())) {
            instrument->SetRecord(true);
        } else {
            others.emplace_back(instrument, instrument->GetRecord());
            instrument->SetRecord(false);
        }
    }

    const int before = context.Sink->Shown;
    controller->Record(root.get(), from, to);
    // A play position of -1 after Record, or a message shown by it, is read as a run that did not
    // start.
    if (controller->GetPlayPosition() == -1 || context.Sink->Shown != before)
        return kvToolFail(QStringLiteral("The record run did not start"));
    // The clock goes to each message's time before the message arrives, so
    // a message at t is recorded at the run's start plus t.
    int now = 0;
    const int length = to - from;
    for (const MidiEvent& message : messages) {
        // Times are clamped to the run's length. With from 960 and to 1920 the length is 960, so a
        // message at 1200 arrives at 960.
        const int at = int(std::min<uint32_t>(message.Time, uint32_t(length)));
        // The clock only moves forward, so messages at the same tick go in with no step between
        // them.
        if (at > now) {
            context.MaxMidi->StepRunningSyncs(at - now);
            now = at;
        }
        // Posted events are delivered before each message, so the run's reaction to the clock,
        // such as ending, comes first.
        QCoreApplication::sendPostedEvents();
        if (controller->GetPlayPosition() == -1)
            break;
        // Each message goes in on port 0 as its raw bytes.
        context.Ports->Receive(0, messageBytes(message));
        QCoreApplication::sendPostedEvents();
    }
    // The clock is stepped on to the length so the run reaches its end tick after the last
    // message.
    if (controller->GetPlayPosition() != -1 && now < length) {
        context.MaxMidi->StepRunningSyncs(length - now);
        QCoreApplication::sendPostedEvents();
    }
    // A run that looped, or whose end tick is still due, ends here.
    controller->Stop();
    QCoreApplication::sendPostedEvents();
    // Unarmed instruments get their own switches back; armed ones stay on.
    for (const auto& [instrument, on] : others)
        instrument->SetRecord(on);
    if (context.Sink->Shown != before)
        return kvToolFail(QStringLiteral("Recording into %1 failed").arg(input));
    return save(context, root.get(), output);
}

// Give other tool code open and save with the same messages and results.
std::unique_ptr<TAbstrMusicObject> kvToolOpen(const TToolContext& context, const QString& path)
{
    return open(context, path);
}

int kvToolSave(const TToolContext& context, TAbstrMusicObject* root, const QString& path)
{
    return save(context, root, path);
}

namespace {

// The choices of "Algorithmic Paste", each with the dialog's controls that
// take it; a choice left out leaves its box unchecked.
struct TPasteChoice {
    // Option is the command-line name, Box the object name of the dialog's check box, and Value
    // that of its spin box or grid button.
    const char* Option;
    const char* Box;
    const char* Value;  // a spin box, a grid button, or null
    // The accepted numbers run from Low to High, in steps of Step counted from Low.
    int Low, High, Step;
    // Given is set when the option appears; Number holds its value.
    bool Given = false;
    int Number = 0;
};

// The operation of the Edit menu with that name.
TAbstrEditor* editOperation(TAbstrFactory* factory, const char* name)
{
    // Editors are asked by index from 0 until one is null; the first with the name wins.
    for (int i = 0;; ++i) {
        TAbstrEditor* op = factory->GetEditor(i);
        if (!op)
            return nullptr;
        if (op->GetName() == QLatin1String(name))
            return op;
    }
}

TAbstrMusicObject* objectNamed(TAbstrMusicObject* root, const QString& name)
{
    // The first object in CollectObjects order with the name is used.
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    for (TAbstrMusicObject* node : nodes)
        if (node->GetName() == name)
            return node;
    return nullptr;
}

// Fills the dialog's named controls and confirms it; an answer the dialog
// cannot take cancels it, with the reason in `error`.
int fillPasteDialog(QDialog* dialog, std::vector<TPasteChoice>& choices, QString& error)
{
    // Every choice's box must exist in the dialog, given or not; otherwise the dialog is cancelled
    // with a reason.
    for (TPasteChoice& c : choices) {
        auto* box = dialog->findChild<QCheckBox*>(QLatin1String(c.Box));
        if (!box) {
            error = QStringLiteral("The paste dialog has no %1 option").arg(QLatin1String(c.Box));
            return QDialog::Rejected;
        }
        box->setChecked(c.Given);
        if (!c.Given || !c.Value)
            continue;
        // A spin box is tried first and gets the number as is, already range-checked by the
        // option.
        if (auto* spin = dialog->findChild<QSpinBox*>(QLatin1String(c.Value))) {
            spin->setValue(c.Number);
            continue;
        }
        auto* grid = dialog->findChild<QToolButton*>(QLatin1String(c.Value));
        bool chosen = false;
        // A grid is chosen by triggering each menu action whose data equals the number.
        if (grid && grid->menu())
            for (QAction* item : grid->menu()->actions())
                if (item->data().toInt() == c.Number) {
                    item->trigger();
                    chosen = true;
                }
        // With no matching action, the error lists the grids the menu holds, or none when there is
        // no grid button.
        if (!chosen) {
            QStringList grids;
            if (grid && grid->menu())
                for (QAction* item : grid->menu()->actions())
                    grids << QString::number(item->data().toInt());
            error = QStringLiteral("%1 takes one of the grids %2").arg(QLatin1String(c.Option), grids.join(QLatin1Char(' ')));
            return QDialog::Rejected;
        }
    }
    // The dialog is closed as accepted only after every choice is filled, and this is the value
    // ExecModal returns.
    dialog->done(QDialog::Accepted);
    return QDialog::Accepted;
}

}  // namespace

int CommandPaste(const TToolContext& context, const QStringList& arguments)
{
    const QString usage = QStringLiteral(
        "usage: kvtool paste IN --copy NAME FROM TO --into NAME AT END [--algo [--transpose N] [--invert] "
        "[--mirror AXIS] [--retrograde] [--slide N] [--qstart T] [--qdur T] [--scale PCT]] -o OUT");
    // Each option lambda below holds a reference to its element here, so this vector must not grow
    // once the options are made.
    std::vector<TPasteChoice> choices = {
        {"--transpose", "Transpose", "TransposeAmt", -24, 24, 1},
        {"--invert", "Invert", nullptr, 0, 0, 0},
        {"--mirror", "Mirror", "InvertAmt", 30, 90, 1},
        {"--retrograde", "Retro", nullptr, 0, 0, 0},
        {"--slide", "Slide", "SlideAmt", 0, 100, 1},
        {"--qstart", "QStart", "QuantStart", 1, 1440, 1},
        {"--qdur", "QDur", "QuantDur", 1, 1440, 1},
        {"--scale", "TimeExpand", "ExpandAmt", 20, 300, 5},
    };
    QString input, output, fromName, intoName;
    int from = -1, to = -1, at = -1, end = -1;
    bool algo = false;
    std::vector<TOption> options = {rangeOption("--copy", fromName, from, to), rangeOption("--into", intoName, at, end),
                                    {QStringLiteral("--algo"), 0,
                                     [&](const QStringList&) {
                                         algo = true;
                                         return QString();
                                     }},
                                    textOption("-o", output)};
    // The dialog's choices are options after --algo only.
    for (TPasteChoice& choice : choices)
        if (*choice.Option)
            options.push_back({QLatin1String(choice.Option), choice.Value ? 1 : 0, [&](const QStringList& values) {
                                   // Arguments are taken in order, so "--transpose 3 --algo"
                                   // fails: the choice comes before --algo.
                                   if (!algo)
                                       return usage;
                                   choice.Given = true;
                                   // A choice without a control, --invert or --retrograde, is a
                                   // flag with no value to check.
                                   if (!choice.Value)
                                       return QString();
                                   bool ok = false;
                                   choice.Number = values[0].toInt(&ok);
                                   // The step counts from Low. For --scale, 105 passes because
                                   // (105 - 20) % 5 is 0, while 102 fails with "from 20 to 300 in
                                   // steps of 5".
                                   if (ok && choice.Number >= choice.Low && choice.Number <= choice.High &&
                                       (choice.Number - choice.Low) % choice.Step == 0)
                                       return QString();
                                   return QStringLiteral("%1 takes a whole number from %2 to %3%4")
                                       .arg(QLatin1String(choice.Option))
                                       .arg(choice.Low)
                                       .arg(choice.High)
                                       .arg(choice.Step > 1 ? QStringLiteral(" in steps of %1").arg(choice.Step)
                                                            : QString());
                               }});
    if (!parseArguments(arguments, options, input, usage))
        return 1;
    if (input.isEmpty() || output.isEmpty() || fromName.isEmpty() || intoName.isEmpty())
        return kvToolFail(usage);
    // Each range must be non-empty: "--copy x 480 480" fails.
    if (to <= from || end <= at)
        return kvToolFail(QStringLiteral("a range must end after it starts"));

    TAbstrEditor* copy = editOperation(context.Factory, "Copy");
    // An algorithmic paste uses AlgoPaste; both operations are found by name among the factory's
    // editors.
    TAbstrEditor* paste = editOperation(context.Factory, algo ? "AlgoPaste" : "Paste");
    if (!copy || !paste)
        return kvToolFail(QStringLiteral("No edit operations: Editors/KVEditor.so is missing"));
    if (algo && !context.Engine)
        return kvToolFail(QStringLiteral("No composition engine"));
    TRoot root = open(context, input);
    if (!root)
        return 1;
    TAbstrMusicObject* source = objectNamed(root.get(), fromName);
    TAbstrMusicObject* target = objectNamed(root.get(), intoName);
    // When both names are missing, the message names the source.
    if (!source || !target)
        return kvToolFail(QStringLiteral("%1 has no object named %2").arg(input, source ? intoName : fromName));

    TAbstrEventFilter* filter = context.Factory->GetEventFilter();
    // A Copy that returns 0 is read as a source holding other objects.
    if (copy->Execute(filter, source, from, to) == 0)
        return kvToolFail(QStringLiteral("%1 holds other objects: only one object's events can be copied").arg(fromName));
    // Paste not being enabled on the target after the copy is read as nothing copied in the range.
    if (!paste->IsEnabled(target))
        return kvToolFail(QStringLiteral("%1 has no events from %2 to %3").arg(fromName).arg(from).arg(to));

    const int before = context.Sink->Shown;
    if (!algo) {
        // A plain paste is not waited on.
        paste->Execute(filter, target, at, end);
    } else {
        QString error;
        bool asked = false;
        // The paste's dialog is filled by fillPasteDialog; asked records that a dialog was opened
        // at all.
        context.Sink->Answer = [&](QDialog* dialog) {
            asked = true;
            return fillPasteDialog(dialog, choices, error);
        };
        bool ran = false;
        // An algorithmic paste runs the engine on the target, so it is waited on like a compose.
        const bool done = composeAndWait(context, target, [&] {
            paste->Execute(filter, target, at, end);
            // ran is decided as soon as Execute returns: the dialog was answered, and without
            // error.
            ran = asked && error.isEmpty();
        });
        // Cleared so later dialogs are cancelled again.
        context.Sink->Answer = nullptr;
        // Checks go from the most specific: a refused answer, then no dialog, then no run or no
        // done message.
        if (!error.isEmpty())
            return kvToolFail(error);
        if (!asked)
            return kvToolFail(QStringLiteral("%1 is not a note track of the copied kind").arg(intoName));
        if (!ran || !done)
            return kvToolFail(QStringLiteral("The paste did not run"));
    }
    if (context.Sink->Shown != before)
        return kvToolFail(QStringLiteral("Pasting into %1 failed").arg(intoName));
    return save(context, root.get(), output);
}
