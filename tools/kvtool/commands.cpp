#include "commands.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "abstriocontroller.h"
#include "kvwindowmessages.h"
#include "maxmidi.h"
#include "maxmidimemory.h"
#include "smffile.h"
#include "meiterator.h"
#include "typeid.h"

namespace {

// A composition the tool opened or made; deleting it closes nothing else.
using TRoot = std::unique_ptr<TAbstrMusicObject>;

// Receives the engine's messages in place of the main window.
class TDoneWatcher : public QObject {
public:
    bool Done = false;
    QEventLoop* Loop = nullptr;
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
const int doneGraceChecks = 40;

TRoot open(const TToolContext& context, const QString& path)
{
    if (!QFileInfo::exists(path)) {
        kvToolFail(QStringLiteral("%1: no such file").arg(path));
        return nullptr;
    }
    const int before = context.Sink->Shown;
    TRoot root(context.Factory->OpenFile(path));
    // A reader that failed has said why; only a file no reader took gets
    // the hint about the extension.
    if (!root && context.Sink->Shown != before)
        kvToolFail(QStringLiteral("%1 cannot be opened").arg(path));
    else if (!root)
        kvToolFail(QStringLiteral("%1 cannot be opened (the extension picks the reader: .kvp or .mid)").arg(path));
    return root;
}

int save(const TToolContext& context, TAbstrMusicObject* root, const QString& path)
{
    const int before = context.Sink->Shown;
    context.Factory->Save(path, root);
    if (context.Sink->Shown != before)
        return kvToolFail(QStringLiteral("%1 was not written").arg(path));
    if (!QFileInfo::exists(path))
        return kvToolFail(QStringLiteral("%1 was not written (the extension picks the writer: .kvp, .mid or .sco)")
                              .arg(path));
    return 0;
}

// One event as "info --events" lists it; a note also has its pitch.
struct TEventLine {
    int Time, Duration;
    bool HasPitch;
    int Pitch;
};

// The events of an object through its enumerator or, for a kind without
// one, through a copy of its whole range; false when it has neither.
bool collectEvents(TAbstrParameters* parms, std::vector<TEventLine>& out)
{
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
    TMEventVector copies;
    parms->CopyTMEventRange(copies, 0, std::numeric_limits<int>::max());
    for (TMEvent* e : copies) {
        out.push_back({e->Time, e->Duration, false, 0});
        kvFreeEvent(e);
    }
    return !out.empty();
}

int attribute(TAbstrParameters* parms, const char* name)
{
    QVariant value;
    parms->GetAttributeValue(QString::fromLatin1(name), value);
    return value.toInt();
}

bool parseTime(const QString& text, int& time)
{
    bool ok = false;
    time = text.toInt(&ok);
    return ok && time >= 0;
}

}  // namespace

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

int TToolSink::ExecModal(QDialog*)
{
    return 0;  // a tool shows no dialog: as if cancelled
}

int kvToolFail(const QString& text)
{
    std::fprintf(stderr, "kvtool: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int CommandNew(const TToolContext& context, const QStringList& arguments)
{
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
    const bool listEvents = files.removeAll(QStringLiteral("--events")) > 0;
    if (files.size() != 1)
        return kvToolFail(QStringLiteral("usage: kvtool info [--events] FILE"));
    TRoot root = open(context, files[0]);
    if (!root)
        return 1;
    QTextStream out(stdout);
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    for (TAbstrMusicObject* node : nodes) {
        int depth = 0;
        for (TAbstrMusicObject* up = node->GetParent(); up; up = up->GetParent())
            ++depth;
        const QString indent(2 * depth, QLatin1Char(' '));
        TAbstrParameters* parms = node->GetParameters();
        out << indent << node->GetName() << " ["
            << (parms ? kvTypeIdText(parms->GetParmTypeID()) : QStringLiteral("----")) << ']';
        std::vector<TEventLine> events;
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
    int from = -1, to = -1;
    bool seeded = false;
    int seed = 0;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == QLatin1String("--from") && hasValue) {
            if (!parseTime(arguments[++i], from))
                return kvToolFail(QStringLiteral("--from takes a time in ticks (240 to the quarter note)"));
        } else if (a == QLatin1String("--to") && hasValue) {
            if (!parseTime(arguments[++i], to))
                return kvToolFail(QStringLiteral("--to takes a time in ticks (240 to the quarter note)"));
        } else if (a == QLatin1String("--seed") && hasValue) {
            bool ok = false;
            seed = arguments[++i].toInt(&ok);
            if (!ok)
                return kvToolFail(QStringLiteral("--seed takes a whole number"));
            seeded = true;
        } else if (a == QLatin1String("-o") && hasValue) {
            output = arguments[++i];
        } else if (!a.startsWith(QLatin1Char('-')) && input.isEmpty()) {
            input = a;
        } else {
            return kvToolFail(usage);
        }
    }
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
        root->CollectParameters(parms, 0);
        for (TAbstrParameters* p : parms)
            p->SetAttributeValue(QStringLiteral("SeedValue"), seed);
    }

    TDoneWatcher watcher;
    kvSetMainForm(&watcher);
    const int before = context.Sink->Shown;
    context.Engine->ComposeAll(root.get(), from, to, false);
    QEventLoop loop;
    watcher.Loop = &loop;
    QTimer check;
    int idle = 0;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (watcher.Done || (!context.Engine->IsComposing(root.get()) && ++idle > doneGraceChecks))
            loop.quit();
    });
    check.start(doneCheckMs);
    QCoreApplication::sendPostedEvents(&watcher);
    if (!watcher.Done)
        loop.exec();
    check.stop();
    kvSetMainForm(nullptr);
    if (!watcher.Done)
        return kvToolFail(QStringLiteral("The composition did not run"));
    if (context.Sink->Shown != before)
        return kvToolFail(QStringLiteral("Composing %1 failed").arg(input));
    return save(context, root.get(), output);
}

int CommandConvert(const TToolContext& context, const QStringList& arguments)
{
    if (arguments.size() != 2)
        return kvToolFail(QStringLiteral("usage: kvtool convert IN OUT"));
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        kvToolFail(QStringLiteral("%1 cannot be read").arg(path));
        return false;
    }
    try {
        const SmfFile smf = ReadSmf(file.readAll());
        for (const SmfTrack& track : smf.Tracks)
            for (const MidiEvent& event : track.Events)
                if (event.Status >= 0x80 && event.Status < 0xF0)
                    messages.push_back(event);
    } catch (const EMidiFileError& e) {
        kvToolFail(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(e.what())));
        return false;
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.Time < b.Time; });
    return true;
}

std::vector<uint8_t> messageBytes(const MidiEvent& event)
{
    const uint8_t kind = event.Status & 0xF0;
    if (kind == 0xC0 || kind == 0xD0)
        return {event.Status, event.Data1};
    return {event.Status, event.Data1, event.Data2};
}

}  // namespace

int CommandRecord(const TToolContext& context, const QStringList& arguments)
{
    const QString usage =
        QStringLiteral("usage: kvtool record FILE --arm NAME[,NAME] --input IN.mid --from T --to T -o OUT");
    QString input, midiInput, output;
    QStringList armed;
    int from = -1, to = -1;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == QLatin1String("--from") && hasValue) {
            if (!parseTime(arguments[++i], from))
                return kvToolFail(QStringLiteral("--from takes a time in ticks (240 to the quarter note)"));
        } else if (a == QLatin1String("--to") && hasValue) {
            if (!parseTime(arguments[++i], to))
                return kvToolFail(QStringLiteral("--to takes a time in ticks (240 to the quarter note)"));
        } else if (a == QLatin1String("--arm") && hasValue) {
            armed += arguments[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (a == QLatin1String("--input") && hasValue) {
            midiInput = arguments[++i];
        } else if (a == QLatin1String("-o") && hasValue) {
            output = arguments[++i];
        } else if (!a.startsWith(QLatin1Char('-')) && input.isEmpty()) {
            input = a;
        } else {
            return kvToolFail(usage);
        }
    }
    if (input.isEmpty() || output.isEmpty() || midiInput.isEmpty() || armed.isEmpty() || from < 0 || to < 0)
        return kvToolFail(usage);
    if (to <= from)
        return kvToolFail(QStringLiteral("--to must be after --from"));
    TAbstrIOController* controller = context.Factory->GetAudioController();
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
        if (armed.contains(node->GetName())) {
            instrument->SetRecord(true);
        } else {
            others.emplace_back(instrument, instrument->GetRecord());
            instrument->SetRecord(false);
        }
    }

    const int before = context.Sink->Shown;
    controller->Record(root.get(), from, to);
    if (controller->GetPlayPosition() == -1 || context.Sink->Shown != before)
        return kvToolFail(QStringLiteral("The record run did not start"));
    // The clock goes to each message's time before the message arrives, so
    // a message at t is recorded at the run's start plus t.
    int now = 0;
    const int length = to - from;
    for (const MidiEvent& message : messages) {
        const int at = int(std::min<uint32_t>(message.Time, uint32_t(length)));
        if (at > now) {
            context.MaxMidi->StepRunningSyncs(at - now);
            now = at;
        }
        QCoreApplication::sendPostedEvents();
        if (controller->GetPlayPosition() == -1)
            break;
        context.Ports->Receive(0, messageBytes(message));
        QCoreApplication::sendPostedEvents();
    }
    if (controller->GetPlayPosition() != -1 && now < length) {
        context.MaxMidi->StepRunningSyncs(length - now);
        QCoreApplication::sendPostedEvents();
    }
    // A run that looped, or whose end tick is still due, ends here.
    controller->Stop();
    QCoreApplication::sendPostedEvents();
    for (const auto& [instrument, on] : others)
        instrument->SetRecord(on);
    if (context.Sink->Shown != before)
        return kvToolFail(QStringLiteral("Recording into %1 failed").arg(input));
    return save(context, root.get(), output);
}

std::unique_ptr<TAbstrMusicObject> kvToolOpen(const TToolContext& context, const QString& path)
{
    return open(context, path);
}

int kvToolSave(const TToolContext& context, TAbstrMusicObject* root, const QString& path)
{
    return save(context, root, path);
}
