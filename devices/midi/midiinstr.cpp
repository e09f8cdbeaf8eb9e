/*
 * Holds one track's MIDI instrument: channel, patch, controller settings, mute, solo and record
 * switches, and the output port choice. Connect attaches it to the manager's output port, and to
 * the input port when record is on, then sends its settings; each setter sends its change at once,
 * but only while a port is attached and the channel is valid. The same fields go to and from a
 * 20-byte record, and the patch number picks a text file from which Csound tables and instrument
 * bodies are written. Its editor window is closed with it.
 */
#include "midiinstr.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <dlfcn.h>

#include "abstrfactory.h"
#include "abstrkvfiler.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "editorsave.h"
#include "editorwatch.h"
#include "kvclosekey.h"
#include "mididevicemanager.h"
#include "regularfile.h"
#include "midiindevice.h"
#include "midioutdevice.h"
#include "typeid.h"

namespace {

const char kPatchFolder[] = "IODevices/MidiCSIns";
// Patch texts are a few lines; anything longer is not one.
constexpr qint64 kMaxPatchFileSize = 1 << 20;
// What a General MIDI player sounds on a channel that was sent no program:
// the first program, and drums on the tenth channel, whose nearest patch
// text is the first of the percussive family.
constexpr int kUnsetProgramPatch = 0;
constexpr uint8_t kDrumChannel = 9;
constexpr int kDrumChannelPatch = 112;

QString& programFolderOverride()
{
    static QString folder;
    return folder;
}

const QStringList& attributeNames()
{
    // Six names are listed; Transpose is read and written by name below but not counted.
    static const QStringList names = {QStringLiteral("Channel"), QStringLiteral("Patch"),
                                      QStringLiteral("Volume"),  QStringLiteral("Pan"),
                                      QStringLiteral("Chorus"),  QStringLiteral("Reverb")};
    return names;
}

bool isName(const QString& name, const char* wanted)
{
    return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

uint8_t switchByte(bool on) { return on ? 127 : 0; }
// Written as 127 or 0 and read as on only above 64: a stored 64 reads off, 65 on.
bool switchOn(unsigned char byte) { return byte > 64; }

// The folder of this module, one up when it sits in "IODevices".
QString moduleFolder()
{
    Dl_info info;
    // dladdr on a function of this module gives the path of the file it was loaded from.
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) && info.dli_fname) {
        QDir dir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir();
        if (dir.dirName().compare(QLatin1String("IODevices"), Qt::CaseInsensitive) == 0 && dir.cdUp())
            return dir.absolutePath();
    }
    // A module outside a folder named "IODevices", or one dladdr cannot place, uses the
    // application's folder, or the current folder with no application.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

// The system's own files were found without regard to case: each part of
// the relative path is matched so.
QString findNoCase(const QString& folder, const QString& relative)
{
    QString path = folder;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString exact = path + QLatin1Char('/') + part;
        // An exact match is taken first; only otherwise is the folder listed.
        if (QFileInfo::exists(exact)) {
            path = exact;
            continue;
        }
        const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const QString& entry) {
            return entry.compare(part, Qt::CaseInsensitive) == 0;
        });
        // Any part without a match makes the whole result empty, which callers treat as no file.
        if (found == entries.end())
            return {};
        // The listing is sorted by name, so among entries differing only in case the first in that
        // order wins.
        path += QLatin1Char('/') + *found;
    }
    return path;
}

}  // namespace

TMidiInstr::TMidiInstr(TMidiDeviceManager* manager) : Manager(manager) {}

TMidiInstr::~TMidiInstr()
{
    // The editor goes first, since its callbacks refer to this instrument.
    CloseEditor();
    if (OutputPort) {
        // Freed during a run: the port must not feed it again, and a solo of
        // its own must not keep the others silent.
        if (Solo && Manager)
            Manager->SetSolo(false);
        OutputPort->RemoveInstrument(this);
    }
    if (InputPort)
        InputPort->RemoveInstrument(this);
}

TAbstrInstrument* TMidiInstr::Clone()
{
    // The copy gets no owner, ports or editor; its mute, solo and record switches are left as a
    // new instrument has them.
    auto* copy = new TMidiInstr(Manager);
    // The copy gets the port choice, not this run's connection, which its
    // port would not know about.
    copy->PortIndex = PortIndex;
    copy->Name = Name;
    copy->Channel = Channel;
    copy->Patch = Patch;
    copy->Volume = Volume;
    copy->Pan = Pan;
    copy->Chorus = Chorus;
    copy->Reverb = Reverb;
    copy->PortamentoOn = PortamentoOn;
    copy->Sustain = Sustain;
    copy->PortamentoTime = PortamentoTime;
    copy->Transpose = Transpose;
    return copy;
}

int TMidiInstr::GetDeviceID() { return kvMidiDeviceID; }

TAbstrParameters* TMidiInstr::GetOwner() { return Owner; }

const QString& TMidiInstr::GetName()
{
    // Rebuilt on every call while both are below 128; otherwise, as with a cleared patch of 255,
    // the last stored name is kept.
    if (Channel < 128 && Patch < 128 && Manager)
        Name = Manager->MakeInstrumentName(Channel, Patch);
    return Name;
}

TAbstrIODevice* TMidiInstr::GetOutputDevice()
{
    // Looked up by PortIndex each time rather than read from OutputPort, so it answers outside a
    // run too.
    return Manager ? Manager->GetOutputDevice(PortIndex) : nullptr;
}

TAbstrIODevice* TMidiInstr::GetInputDevice()
{
    if (InputPort)
        return InputPort;
    return Manager ? Manager->GetInputDevice(-1) : nullptr;
}

int TMidiInstr::GetAttributeCount() { return int(attributeNames().size()); }

const QString& TMidiInstr::GetAttributeName(int index)
{
    static const QString none;
    return index >= 0 && index < attributeNames().size() ? attributeNames()[index] : none;
}

// Names match without regard to case; an unknown name returns defaultValue. A volume byte of 200
// reads as -56.
int TMidiInstr::GetAttributeValue(const QString& name, int defaultValue)
{
    // Bytes read sign-extended: a cleared patch reads -1.
    if (isName(name, "Channel"))
        return int8_t(Channel);
    if (isName(name, "Patch"))
        return int8_t(Patch);
    if (isName(name, "Volume"))
        return int8_t(Volume);
    if (isName(name, "Pan"))
        return int8_t(Pan);
    if (isName(name, "Chorus"))
        return int8_t(Chorus);
    if (isName(name, "Reverb"))
        return int8_t(Reverb);
    if (isName(name, "Transpose"))
        return Transpose;
    return defaultValue;
}

bool TMidiInstr::GetMute() { return Mute; }
bool TMidiInstr::GetSolo() { return Solo; }
bool TMidiInstr::GetRecord() { return Record; }
void TMidiInstr::SetOwner(TAbstrParameters* owner)
{
    // The window names its track; a track letting go of its instrument
    // closes it.
    if (!owner)
        CloseEditor();
    Owner = owner;
}

void TMidiInstr::CloseEditor()
{
    // The dialog edits this instrument; it goes with it.
    QWidget* form = EditorForm.data();
    EditorForm = nullptr;
    if (TEditorWatch* watch = TEditorWatch::Of(form))
        watch->Forget();
    if (form) {
        form->close();
        delete form;
    }
}
void TMidiInstr::SetName(const QString& name) { Name = name; }

void TMidiInstr::SetAttributeValue(const QString& name, int value)
{
    if (isName(name, "Channel")) {
        const uint8_t channel = uint8_t(value);
        // Anything outside 0 to 15 becomes channel 0: 17, and -1 (255 as a byte), both give 0.
        Channel = channel < 16 ? channel : 0;
    } else if (isName(name, "Patch")) {
        SetPatch(value);
    } else if (isName(name, "Volume")) {
        SetVolume(value);
    } else if (isName(name, "Pan")) {
        SetPan(value);
    } else if (isName(name, "Chorus")) {
        SetChorus(value);
    } else if (isName(name, "Reverb")) {
        SetReverb(value);
    } else if (isName(name, "Transpose")) {
        // Wraps to a signed byte: 200 is stored as -56.
        Transpose = int8_t(value);
    }
}

bool TMidiInstr::GivesOnlyAPort() const { return Owner && (Owner->GetParmTypeFlags() & obfNoInstrumentEditor); }

bool TMidiInstr::CanSend() const
{
    // A channel byte above 15 (none is 255) would turn into another status.
    return OutputPort && Channel < 16 && !GivesOnlyAPort();
}

void TMidiInstr::Send(uint8_t status, uint8_t data1, uint8_t data2)
{
    // The channel is added to the status and data bytes are cut to 7 bits: 0xB0 on channel 3 goes
    // out as 0xB3, a data value of 200 as 72.
    if (CanSend())
        OutputPort->SendNow(uint8_t(status + Channel), data1 & 0x7F, data2 & 0x7F);
}

void TMidiInstr::SetMute(bool on)
{
    Mute = on;
    // The port decides for the whole channel: another track on it may still
    // sound, and a solo elsewhere keeps this one silent when unmuted.
    if (CanSend())
        OutputPort->SendChannelVolume(Channel);
}

void TMidiInstr::SetSolo(bool on)
{
    // Told only when the switch changes, so that the manager's count of
    // soloed instruments cannot run away from the switches.
    const bool changed = Solo != on;
    Solo = on;
    if (changed && OutputPort && Manager)
        Manager->SetSolo(on);
}

void TMidiInstr::SetRecord(bool on) { Record = on; }

void TMidiInstr::Connect()
{
    if (!Manager)
        return;
    // The port is found by PortIndex at each connect, so a changed choice applies from the next
    // run.
    OutputPort = Manager->OutputDevice(PortIndex);
    if (OutputPort)
        OutputPort->AddInstrument(this);
    if (Record) {
        InputPort = Manager->InputDevice();
        if (InputPort)
            InputPort->AddInstrument(this);
    }
    // A soloed instrument is counted by the manager again at each connect.
    if (Solo)
        Manager->SetSolo(true);
    SendSettings();
}

// Only the output link goes; the input link is dropped by Disarm, which the input port calls when
// it forgets its armed instruments.
void TMidiInstr::Disconnect() { OutputPort = nullptr; }

void TMidiInstr::Disarm() { InputPort = nullptr; }

void TMidiInstr::SendSettings()
{
    // General MIDI messages: program change 0xC0, then controllers 10 (pan), 93 (chorus) and 91
    // (reverb). A cleared patch sends no program; volume is not among them.
    if (Patch < 128)
        Send(0xC0, Patch, 0);
    Send(0xB0, 10, Pan);
    Send(0xB0, 93, Chorus);
    Send(0xB0, 91, Reverb);
}

void TMidiInstr::SetPatch(int value)
{
    Patch = uint8_t(value);
    if (Patch < 128)
        Send(0xC0, Patch, 0);
}

void TMidiInstr::SetVolume(int value)
{
    Volume = uint8_t(value);
    if (CanSend())
        OutputPort->SendVolumeOf(this);
}

void TMidiInstr::SetPan(int value)
{
    Pan = uint8_t(value);
    Send(0xB0, 10, Pan);
}

void TMidiInstr::SetChorus(int value)
{
    Chorus = uint8_t(value);
    Send(0xB0, 93, Chorus);
}

void TMidiInstr::SetReverb(int value)
{
    Reverb = uint8_t(value);
    Send(0xB0, 91, Reverb);
}

void TMidiInstr::SetPortamento(int value)
{
    // Any nonzero value switches it on; controller 65 takes the switch, and the time (controller
    // 5) is sent again with it.
    PortamentoOn = value != 0;
    Send(0xB0, 65, switchByte(PortamentoOn));
    Send(0xB0, 5, PortamentoTime);
}

void TMidiInstr::SetPortamentoTime(int value)
{
    PortamentoTime = uint8_t(value);
    Send(0xB0, 5, PortamentoTime);
}

void TMidiInstr::SetSustain(int value)
{
    // Kept as on above 63, while the raw value goes out on controller 64; the record stores only
    // 127 or 0.
    Sustain = value > 63;
    Send(0xB0, 64, uint8_t(value));
}

void TMidiInstr::ShowEditor()
{
    if (EditorForm) {
        EditorForm->show();
        EditorForm->raise();
        EditorForm->activateWindow();
        return;
    }
    if (Owner && (Owner->GetParmTypeFlags() & obfNoInstrumentEditor))
        return;
    if (Manager)
        if (QWidget* form = Manager->MakeInstrumentEditor(this)) {
            EditorForm = form;
            // The settings are the track's: what the user changes here
            // marks the track's composition changed.
            TEditorWatch::Watch(
                form,
                [this] {
                    // The window's state is the instrument's saved record; this stays valid in
                    // these callbacks because the instrument closes the window when freed.
                    char* record = nullptr;
                    const int size = SaveToStream(&record);
                    // A null record gives an empty array instead of reading size bytes.
                    const QByteArray state(record, record ? size : 0);
                    delete[] record;
                    return state;
                },
                [this] { MarkCompositionChanged(Owner ? Owner->GetOwner() : nullptr); });
            kvGiveSaveKey(form, [this] { return Owner ? Owner->GetOwner() : nullptr; });
            kvGiveCloseKey(form);
            form->show();
        }
}

void TMidiInstr::Save(TAbstrKVFiler& filer)
{
    char* record = nullptr;
    const int size = SaveToStream(&record);
    // The record sits as a DATA chunk inside an INST chunk; chunks close in reverse order of
    // opening.
    const int inst = filer.BeginChunk(kvTypeId("INST"));
    const int data = filer.BeginChunk(kvTypeId("DATA"));
    filer.WriteData(record, size);
    filer.EndChunk(data);
    filer.EndChunk(inst);
    delete[] record;
}

int TMidiInstr::SaveToStream(char** buffer)
{
    if (!buffer)
        return 0;
    // Value-initialized, so bytes 13 to 18 stay 0. The caller frees the array with delete[].
    auto* record = new char[RecordSize]();
    record[0] = char(Channel);
    record[1] = char(Patch);
    record[2] = char(Volume);
    record[3] = char(Pan);
    record[4] = char(Chorus);
    record[5] = char(Reverb);
    record[6] = char(switchByte(PortamentoOn));
    record[7] = char(switchByte(Sustain));
    record[8] = char(PortamentoTime);
    record[9] = char(Transpose);
    record[10] = char(switchByte(Record));
    record[11] = char(switchByte(Solo));
    record[12] = char(switchByte(Mute));
    // Port index -1 (the default output) is written as 255 and read back as -1.
    record[19] = char(PortIndex < 0 ? 255 : PortIndex);
    *buffer = record;
    return RecordSize;
}

void TMidiInstr::LoadFromStream(const unsigned char* buffer, int size)
{
    // The size tells the layout: 6 bytes (oldest), 16, or 20.
    if (!buffer || (size != 6 && size != 16 && size != RecordSize))
        return;
    // Other sizes leave the instrument untouched. The channel is taken as stored, without
    // SetAttributeValue's 0 to 15 check.
    Channel = buffer[0];
    Patch = buffer[1];
    Volume = buffer[2];
    Pan = buffer[3];
    Chorus = buffer[4];
    Reverb = buffer[5];
    // A 6-byte record leaves switches, portamento, transpose and port as they were; a 16-byte one
    // leaves only the port.
    if (size == 6)
        return;
    PortamentoOn = switchOn(buffer[6]);
    Sustain = switchOn(buffer[7]);
    PortamentoTime = buffer[8];
    Transpose = int8_t(buffer[9]);
    Record = switchOn(buffer[10]);
    Solo = switchOn(buffer[11]);
    Mute = switchOn(buffer[12]);
    if (size == RecordSize)
        PortIndex = buffer[19] == 255 ? -1 : buffer[19];
}

void TMidiInstr::SetProgramFolder(const QString& folder) { programFolderOverride() = folder; }

QString TMidiInstr::ProgramFolder()
{
    return programFolderOverride().isEmpty() ? moduleFolder() : programFolderOverride();
}

QString TMidiInstr::PatchFile(int patch)
{
    // Patch 5 looks for IODevices/MidiCSIns/patch5.txt under the program folder, each part matched
    // without regard to case.
    return findNoCase(ProgramFolder(), QStringLiteral("%1/patch%2.txt").arg(QLatin1String(kPatchFolder)).arg(patch));
}

int TMidiInstr::CsoundPatch() const
{
    // A program change on the drum channel selects a kit, which every
    // General MIDI player sounds as drums: its number is no melodic voice.
    if (Channel == kDrumChannel)
        return kDrumChannelPatch;
    return Patch < 128 ? Patch : kUnsetProgramPatch;
}

QStringList TMidiInstr::ReadPatchLines() const
{
    const QString path = PatchFile(CsoundPatch());
    if (path.isEmpty())
        return {};
    QByteArray bytes;
    QString refused;
    // A missing file and one refused by kvReadRegularFile, which is given the size limit, both
    // give no lines.
    if (kvReadRegularFile(path, kMaxPatchFileSize, bytes, refused) != KVFileRefusal::None)
        return {};
    // Latin-1, split on newlines with a trailing carriage return cut: "a\r\nb\r\n" gives "a" and
    // "b", only one final empty line being dropped.
    QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

int TMidiInstr::WriteCSTables(int firstTable, FILE* score)
{
    if (!score)
        return 0;
    int tables = 0;
    for (const QString& line : ReadPatchLines()) {
        // The first four characters are cut and the rest follows the table number: from firstTable
        // 30, "F?1 0 1024 10 1" becomes f 30 0 1024 10 1.
        if (!line.startsWith(QLatin1String("F?")))
            continue;
        std::fprintf(score, "\nf\t%d\t%s", firstTable + tables, line.mid(4).toLatin1().constData());
        ++tables;
    }
    // The count tells the caller how many table numbers these used.
    return tables;
}

int TMidiInstr::WriteCSInstrument(int firstInstrument, int firstTable, FILE* orchestra)
{
    if (!orchestra)
        return 0;
    const QStringList lines = ReadPatchLines();
    const QByteArray name = GetName().toLatin1();
    int instruments = 0;
    for (int i = 0; i < lines.size(); ++i) {
        // Each line containing "INSTR?" opens an instrument whose body runs to the next line
        // containing "ENDIN", which is not copied; without one it runs to the last line, and endin
        // is written either way.
        if (!lines[i].contains(QLatin1String("INSTR?")))
            continue;
        std::fprintf(orchestra, "\n\n\tinstr\t%d\t;%s", firstInstrument + instruments, name.constData());
        for (++i; i < lines.size() && !lines[i].contains(QLatin1String("ENDIN")); ++i) {
            QString line = lines[i];
            for (int t = 1; t <= 5; ++t)
                line.replace(QStringLiteral("F?%1").arg(t), QString::number(firstTable + t - 1));
            std::fprintf(orchestra, "\n%s", line.toLatin1().constData());
        }
        std::fprintf(orchestra, "\n\tendin");
        ++instruments;
    }
    return instruments;
}
