// The MIDI instrument: its settings record against bytes written out by
// hand, the older records, attributes, messages while connected, its Csound
// texts from a small patch file, and its dialog going with it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>

#include "devicetestsupport.h"
#include "fakefiler.h"

namespace {

// Fixture that gives each test a fresh manager on top of DeviceTest; every instrument from make()
// is tied to that manager and owned by the test through a unique_ptr.
class Instrument : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // makeManager has to run after DeviceTest::SetUp, because make() hands manager.get() to
        // each new instrument.
        makeManager();
    }
    std::unique_ptr<TMidiInstr> make() { return std::make_unique<TMidiInstr>(manager.get()); }
    // SaveToStream allocates the buffer and returns its length; the helper copies it into a
    // QByteArray and releases it with delete[], so tests compare plain bytes.
    static QByteArray record(TMidiInstr& instrument)
    {
        char* bytes = nullptr;
        const int size = instrument.SaveToStream(&bytes);
        QByteArray copy(bytes, size);
        delete[] bytes;
        return copy;
    }
};

TEST_F(Instrument, ANewInstrumentSavesTheDefaultRecord)
{
    auto instrument = make();
    // The default record is 20 bytes: volume and pan are 0x40, every other setting is zero, and
    // the last byte, the port, is 0xff.
    EXPECT_EQ(record(*instrument).toHex(' '),
              "00 00 40 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff");
    EXPECT_EQ(instrument->GetDeviceID(), kvMidiDeviceID);
}

TEST_F(Instrument, EveryFieldHasItsByte)
{
    auto instrument = make();
    // channel 3, patch 41, volume 100, pan 20, chorus 30, reverb 40,
    // portamento on, sustain on, time 9, transpose -12, record, solo, mute
    // all on, port 2.
    const QByteArray bytes =
        QByteArray::fromHex("03 29 64 14 1e 28 7f 7f 09 f4 7f 7f 7f 00 00 00 00 00 00 02");
    // Loading and then saving gives the same 20 bytes back, so each byte round-trips; the
    // transpose byte 0xf4 reads back as -12, so it is taken as a signed value.
    instrument->LoadFromStream(reinterpret_cast<const unsigned char*>(bytes.constData()), 20);
    EXPECT_EQ(record(*instrument), bytes);
    EXPECT_EQ(instrument->GetAttributeValue("Transpose"), -12);
    EXPECT_EQ(instrument->GetPortIndex(), 2);
    EXPECT_TRUE(instrument->GetRecord());
    EXPECT_TRUE(instrument->GetSolo());
    EXPECT_TRUE(instrument->GetMute());
}

// The load size picks the record layout, and only 6, 16 and 20 bytes are accepted.
TEST_F(Instrument, OlderAndDamagedRecordsAreToldApartBySize)
{
    const QByteArray full =
        QByteArray::fromHex("05 10 50 30 0a 0b 7f 7f 09 02 7f 7f 7f 00 00 00 00 00 00 01");
    struct Case {
        const char* name;
        int size;
        const char* expected;
    };
    // Six bytes load channel through reverb and zero the rest; sixteen bytes also load the
    // switches, time and transpose but leave the port at 0xff; any other size, including 10, 0 and
    // -20, leaves the default record untouched.
    const Case cases[] = {
        {"6 bytes: channel to reverb", 6, "05 10 50 30 0a 0b 00 00 00 00 00 00 00 00 00 00 00 00 00 ff"},
        {"16 bytes: keeps the port", 16, "05 10 50 30 0a 0b 7f 7f 09 02 7f 7f 7f 00 00 00 00 00 00 ff"},
        {"20 bytes", 20, "05 10 50 30 0a 0b 7f 7f 09 02 7f 7f 7f 00 00 00 00 00 00 01"},
        {"10 bytes change nothing", 10, "00 00 40 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff"},
        {"0 bytes", 0, "00 00 40 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff"},
        {"negative size", -20, "00 00 40 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff"},
    };
    for (const Case& c : cases) {
        auto instrument = make();
        instrument->LoadFromStream(reinterpret_cast<const unsigned char*>(full.constData()), c.size);
        EXPECT_EQ(record(*instrument).toHex(' '), QByteArray(c.expected)) << c.name;
    }
    auto instrument = make();
    // A null buffer with a valid size changes nothing, so the default volume 0x40 survives.
    instrument->LoadFromStream(nullptr, 20);
    EXPECT_EQ(record(*instrument)[2], 0x40);
}

TEST_F(Instrument, ASwitchByteAbove64IsOn)
{
    // The cases bracket the threshold: 64 reads as off and 65 as on, and 255 is also on, so the
    // byte is compared as unsigned.
    for (int byte : {0, 63, 64, 65, 127, 255}) {
        auto instrument = make();
        QByteArray bytes(16, '\0');
        // In a 16-byte record, index 12 is the mute switch.
        bytes[12] = char(byte);
        instrument->LoadFromStream(reinterpret_cast<const unsigned char*>(bytes.constData()), 16);
        EXPECT_EQ(instrument->GetMute(), byte > 64) << byte;
    }
}

TEST_F(Instrument, AttributesByNameWithoutRegardToCase)
{
    auto instrument = make();
    // Only the six controller settings are listed by index; index 6 and -1 both give an empty
    // name.
    EXPECT_EQ(instrument->GetAttributeCount(), 6);
    const char* names[] = {"Channel", "Patch", "Volume", "Pan", "Chorus", "Reverb"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(instrument->GetAttributeName(i), names[i]);
    EXPECT_TRUE(instrument->GetAttributeName(6).isEmpty());
    EXPECT_TRUE(instrument->GetAttributeName(-1).isEmpty());

    instrument->SetAttributeValue("PATCH", 255);
    // Patch 255 reads back as -1, the cleared patch, and an unknown name returns the caller's
    // default, 77 here.
    EXPECT_EQ(instrument->GetAttributeValue("patch"), -1);
    EXPECT_EQ(instrument->GetAttributeValue("Tempo", 77), 77);
    instrument->SetAttributeValue("Channel", 16);
    // Setting channel 16 leaves it reading 0, while 15 is accepted.
    EXPECT_EQ(instrument->GetAttributeValue("Channel"), 0);
    instrument->SetAttributeValue("channel", 15);
    EXPECT_EQ(instrument->GetAttributeValue("Channel"), 15);
    // Transpose is not among the six listed names, yet it can still be set and read by name.
    instrument->SetAttributeValue("Transpose", -24);
    EXPECT_EQ(instrument->GetAttributeValue("transpose"), -24);
    // An unknown name on set is simply ignored.
    instrument->SetAttributeValue("Nonsense", 3);
}

TEST_F(Instrument, NameFromChannelAndPatch)
{
    auto instrument = make();
    EXPECT_EQ(instrument->GetName(), "1 :  Piano 1");
    instrument->SetAttributeValue("Channel", 9);
    instrument->SetAttributeValue("Patch", 10);
    // The name is the channel plus one, then the patch name, so channel 9 with patch 10 gives "10
    // : Music Box".
    EXPECT_EQ(instrument->GetName(), "10 : Music Box");
    instrument->SetAttributeValue("Patch", 255);
    // With the patch cleared, a name set by hand is the one reported.
    instrument->SetName("kept");
    EXPECT_EQ(instrument->GetName(), "kept");
    EXPECT_EQ(manager->MakeInstrumentName(0, 127), "1 : Gun Shot");
    // A patch number past the table gives an empty patch part.
    EXPECT_EQ(manager->MakeInstrumentName(0, 500), "1 : ");
}

TEST_F(Instrument, SavesAnInstChunkHoldingTheRecord)
{
    auto instrument = make();
    RecordingFiler filer;
    instrument->Save(filer);
    // The filer logs each chunk it begins with the index it returns, and each end with that index:
    // an INST chunk holding one DATA chunk with the 20-byte record.
    const QStringList log = {"begin 'INST' -> 0", "begin 'DATA' -> 1", "write 20", "end 1", "end 0"};
    EXPECT_EQ(filer.Log, log);
    EXPECT_EQ(filer.Written, record(*instrument));
}

TEST_F(Instrument, SettingsAreSentOnlyWhileConnected)
{
    auto instrument = make();
    instrument->SetAttributeValue("Channel", 2);
    instrument->SetAttributeValue("Volume", 90);
    // While disconnected, changes are only stored.
    EXPECT_TRUE(sent().empty()) << "not connected";

    instrument->SetAttributeValue("Patch", 255);
    // Connecting while the patch is cleared sends three messages and no program change on status
    // 0xC2; channel 2 is the low nibble of each status byte.
    instrument->Connect();
    // Connecting sends pan, chorus and reverb; no program change without a patch.
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_TRUE(sentWith(0xC2).empty());
    // Cleared here so the steps below see only their own messages.
    made.Ports->ClearSent();

    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<MidiEvent> expected;
    };
    // The data bytes are MIDI controller numbers: 7 volume, 10 pan, 93 chorus, 91 reverb, 65
    // portamento switch, 5 portamento time, 64 sustain.
    const Step steps[] = {
        {"patch", [&] { instrument->SetPatch(5); }, {midiEvent(0, 0xC2, 5)}},
        {"volume", [&] { instrument->SetVolume(80); }, {midiEvent(0, 0xB2, 7, 80)}},
        {"mute", [&] { instrument->SetMute(true); }, {midiEvent(0, 0xB2, 7, 0)}},
        {"volume while muted", [&] { instrument->SetVolume(70); }, {}},
        {"unmute", [&] { instrument->SetMute(false); }, {midiEvent(0, 0xB2, 7, 70)}},
        {"pan", [&] { instrument->SetAttributeValue("Pan", 10); }, {midiEvent(0, 0xB2, 10, 10)}},
        {"chorus", [&] { instrument->SetChorus(11); }, {midiEvent(0, 0xB2, 93, 11)}},
        {"reverb", [&] { instrument->SetReverb(12); }, {midiEvent(0, 0xB2, 91, 12)}},
        {"portamento", [&] { instrument->SetPortamento(1); },
         {midiEvent(0, 0xB2, 65, 127), midiEvent(0, 0xB2, 5, 0)}},
        {"portamento time", [&] { instrument->SetPortamentoTime(33); }, {midiEvent(0, 0xB2, 5, 33)}},
        {"sustain", [&] { instrument->SetSustain(100); }, {midiEvent(0, 0xB2, 64, 100)}},
        {"cleared patch", [&] { instrument->SetPatch(255); }, {}},
    };
    for (const Step& step : steps) {
        made.Ports->ClearSent();
        step.act();
        const auto got = sent();
        ASSERT_EQ(got.size(), step.expected.size()) << step.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Event.Status, step.expected[i].Status) << step.name;
            EXPECT_EQ(got[i].Event.Data1, step.expected[i].Data1) << step.name;
            EXPECT_EQ(got[i].Event.Data2, step.expected[i].Data2) << step.name;
        }
    }
    // Stopping the run disconnects the instrument, so later changes send nothing.
    form().Stop();
    made.Ports->ClearSent();
    instrument->SetPatch(3);
    EXPECT_TRUE(sent().empty()) << "a stopped run disconnects";
}

TEST_F(Instrument, SoloIsCountedOnceWhileConnected)
{
    auto a = make();
    auto b = make();
    a->Connect();
    b->Connect();
    // Soloing the same instrument twice counts once, so a and b give 2.
    a->SetSolo(true);
    a->SetSolo(true);
    b->SetSolo(true);
    EXPECT_EQ(manager->GetSoloCount(), 2);
    a->SetSolo(false);
    EXPECT_EQ(manager->GetSoloCount(), 1);
    // A soloed instrument freed while connected gives its solo back.
    b.reset();
    EXPECT_EQ(manager->GetSoloCount(), 0);
    // Unsoloing through the manager at a count of zero keeps it at 0.
    manager->SetSolo(false);
    EXPECT_EQ(manager->GetSoloCount(), 0);
}

TEST_F(Instrument, CloneCopiesSettingsButNotSwitchesOrConnection)
{
    auto instrument = make();
    const QByteArray bytes =
        QByteArray::fromHex("03 29 64 14 1e 28 7f 7f 09 f4 7f 7f 7f 00 00 00 00 00 00 01");
    instrument->LoadFromStream(reinterpret_cast<const unsigned char*>(bytes.constData()), 20);
    instrument->Connect();
    std::unique_ptr<TMidiInstr> copy(static_cast<TMidiInstr*>(instrument->Clone()));
    // The copy keeps bytes 0 to 9 and the port 01, but record, solo and mute come back as zero.
    EXPECT_EQ(record(*copy).toHex(' '), "03 29 64 14 1e 28 7f 7f 09 f4 00 00 00 00 00 00 00 00 00 01");
    EXPECT_EQ(copy->GetConnectedPort(), nullptr);
    EXPECT_EQ(copy->GetOwner(), nullptr);
    // Stops the run so the original is disconnected before the test ends.
    form().Stop();
}

TEST_F(Instrument, ItsDialogGoesWithIt)
{
    auto instrument = make();
    // QPointer turns null once the widget is deleted, which lets the test see the instrument free
    // its dialog.
    QPointer<QWidget> dialog = new QWidget;
    instrument->SetEditorForm(dialog);
    dialog->show();
    instrument->ShowEditor();  // brings the open dialog forward
    EXPECT_TRUE(dialog->isVisible());
    instrument.reset();
    EXPECT_TRUE(dialog.isNull());

    // A dialog closed and freed first leaves nothing behind.
    auto other = make();
    auto* closed = new QWidget;
    other->SetEditorForm(closed);
    delete closed;
    // Deleting the dialog first clears the instrument's reference, so GetEditorForm gives null.
    EXPECT_EQ(other->GetEditorForm(), nullptr);
    other.reset();
}

// Fixture that builds an IODevices/MidiCSIns folder in a temporary directory and points the
// class-wide program folder at it, because patch texts are looked up there.
class PatchTexts : public Instrument {
protected:
    void SetUp() override
    {
        Instrument::SetUp();
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("IODevices/MidiCSIns");
        TMidiInstr::SetProgramFolder(dir.path());
    }
    void TearDown() override
    {
        // The folder setting is static, so it is reset to an empty string before the temporary
        // directory is removed.
        TMidiInstr::SetProgramFolder(QString());
        Instrument::TearDown();
    }
    void writePatch(const QString& name, const QByteArray& text)
    {
        QFile file(dir.filePath("IODevices/MidiCSIns/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // What a write operation put into a file.
    template <typename Write>
    static QByteArray written(Write write, int& result)
    {
        FILE* file = std::tmpfile();
        result = write(file);
        std::fflush(file);
        std::rewind(file);
        QByteArray text;
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, int(n));
        std::fclose(file);
        return text;
    }
    QTemporaryDir dir;
};

// Each F?n becomes start+n-1, so with start 4, F?1 is 4 and F?2 is 5, including in a trailing
// comment, where F?3 to F?5 give 6 7 8.
TEST_F(PatchTexts, TablesAndInstrumentsAreNumberedFromTheGivenStart)
{
    writePatch("patch7.txt",
               "; a test patch\r\n"
               "F?1 0 1024 10 1 0.5\r\n"
               "F?2 0 1024 10 1\r\n"
               "INSTR?\r\n"
               "\ta1\toscili\tp4, cpspch(p5), F?1\r\n"
               "\ta2\toscili\tp4, 3, F?2 ; F?3 F?4 F?5\r\n"
               "\touts\ta1, a2\r\n"
               "ENDIN\r\n"
               "INSTR?\r\n"
               "\tout\t0\r\n");
    auto instrument = make();
    instrument->SetAttributeValue("Patch", 7);
    int count = 0;
    EXPECT_EQ(written([&](FILE* f) { return instrument->WriteCSTables(4, f); }, count),
              "\nf\t4\t0 1024 10 1 0.5\nf\t5\t0 1024 10 1");
    EXPECT_EQ(count, 2);
    // Instruments are numbered from 3 and tables from 4; each instrument header carries the
    // instrument's name as a comment, and a block left open at the end of the file still gets its
    // endin.
    EXPECT_EQ(written([&](FILE* f) { return instrument->WriteCSInstrument(3, 4, f); }, count),
              "\n\n\tinstr\t3\t;1 :  Clavinet"
              "\n\ta1\toscili\tp4, cpspch(p5), 4"
              "\n\ta2\toscili\tp4, 3, 5 ; 6 7 8"
              "\n\touts\ta1, a2"
              "\n\tendin"
              "\n\n\tinstr\t4\t;1 :  Clavinet"
              "\n\tout\t0"
              "\n\tendin");
    EXPECT_EQ(count, 2) << "a block without ENDIN still ends";
}

TEST_F(PatchTexts, FoundWithoutRegardToCaseAndMissingGivesNothing)
{
    // The upper-case file name is still found for patch 9.
    writePatch("PATCH9.TXT", "F?1 0 16 10 1\n");
    auto instrument = make();
    instrument->SetAttributeValue("Patch", 9);
    int count = 0;
    EXPECT_EQ(written([&](FILE* f) { return instrument->WriteCSTables(1, f); }, count), "\nf\t1\t0 16 10 1");
    instrument->SetAttributeValue("Patch", 10);
    // With no patch10.txt, neither writer outputs anything and both counts are 0.
    EXPECT_TRUE(written([&](FILE* f) { return instrument->WriteCSTables(1, f); }, count).isEmpty());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(written([&](FILE* f) { return instrument->WriteCSInstrument(1, 1, f); }, count).isEmpty());
    EXPECT_EQ(count, 0);
    // A cleared patch is voiced by its channel's default, the first
    // program's text, never by a "patch-1.txt".
    writePatch("patch-1.txt", "F?1 0 16 10 1\n");
    writePatch("patch0.txt", "F?1 0 16 10 1\nF?2 0 16 10 1\n");
    // The cleared patch reads patch0.txt, whose two tables give a count of 2, and not patch-1.txt
    // with its one.
    instrument->SetAttributeValue("Patch", 255);
    written([&](FILE* f) { return instrument->WriteCSTables(1, f); }, count);
    EXPECT_EQ(count, 2);
    // A null FILE writes nothing and returns 0.
    EXPECT_EQ(instrument->WriteCSTables(1, nullptr), 0);
}

}  // namespace
