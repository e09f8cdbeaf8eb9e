// The devices form: its settings in the database, the port choices, the
// missing-port checks, the patch-name list and the dialog.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <functional>

#include "devicetestsupport.h"
#include "kvsync.h"
#include "maxmidisynth.h"
#include "abstrcompenv.h"
#include "qtwarnings.h"
#include "raisecounter.h"

namespace {

using DevicesForm = DeviceTest;

// Each case replaces the whole store and then builds a new manager, so only the settings of that
// case are read. A row of -1 means that nothing is chosen. Any number other than 0 turns a switch
// on, as "5" and "-1" show, and text that is no number turns it off. The audition channel is read
// only from 0 to 15 and the patch only from 0 to 127; values outside those ranges leave -1.
TEST_F(DevicesForm, StoredSettingsAreApplied)
{
    struct Case {
        const char* name;
        QMap<QString, QString> stored;
        int outputRow, inputRow;
        bool metroRecord, metroPlay, echo;
        int channel, patch;
    };
    const Case cases[] = {
        {"nothing stored", {}, -1, -1, false, false, false, -1, -1},
        {"second output", {{"MIDI_OUT", "1"}}, 1, -1, false, false, false, -1, -1},
        {"output past the list", {{"MIDI_OUT", "7"}}, -1, -1, false, false, false, -1, -1},
        {"output no number", {{"MIDI_OUT", "x"}}, -1, -1, false, false, false, -1, -1},
        {"input", {{"MIDI_IN", "0"}}, -1, 0, false, false, false, -1, -1},
        {"switches",
         {{"METRO_RECORD", "1"}, {"METRO_PLAY", "5"}, {"ECHO_ON", "-1"}},
         -1, -1, true, true, true, -1, -1},
        {"switches no number", {{"METRO_PLAY", "yes"}, {"ECHO_ON", ""}}, -1, -1, false, false, false, -1, -1},
        {"audition", {{"PREVIEW_CHANNEL", "9"}, {"PREVIEW_PATCH", "127"}}, -1, -1, false, false, false, 9, 127},
        {"audition out of range", {{"PREVIEW_CHANNEL", "16"}, {"PREVIEW_PATCH", "128"}}, -1, -1, false,
         false, false, -1, -1},
    };
    for (const Case& c : cases) {
        settings.Settings = c.stored;
        // A null string keeps makeManager from writing MIDI_OUT, so the MIDI_OUT of the case, or
        // none, is what the manager reads.
        makeManager(QString());
        EXPECT_EQ(form().GetOutputRow(), c.outputRow) << c.name;
        // A default output exists exactly when a row was chosen; a number past the list or text
        // that is no number gives neither.
        EXPECT_EQ(form().GetDefaultOutput() != nullptr, c.outputRow >= 0) << c.name;
        if (c.outputRow >= 0) {
            // The chosen output is already open once the manager has been built.
            EXPECT_TRUE(form().GetOutputs()[size_t(c.outputRow)]->IsOpen()) << c.name;
        }
        EXPECT_EQ(form().GetInputRow(), c.inputRow) << c.name;
        EXPECT_EQ(form().MetroOnRecord, c.metroRecord) << c.name;
        EXPECT_EQ(form().MetroOnPlay, c.metroPlay) << c.name;
        EXPECT_EQ(form().GetEchoOn(), c.echo) << c.name;
        EXPECT_EQ(form().PreviewChannel, c.channel) << c.name;
        EXPECT_EQ(form().PreviewPatch, c.patch) << c.name;
        // The manager is dropped before the next case, so every case starts from construction.
        manager.reset();
    }
}

// WriteSettings stores all seven keys, and it writes a switch as "1" or "0". METRO_PLAY is "0"
// because it was never clicked. A second manager then reads the same values back from the store.
TEST_F(DevicesForm, SettingsAreWrittenAndReadBack)
{
    makeManager(QString());
    form().ClickOutputRow(1);
    form().ClickInputRow(0);
    form().ClickMetroOnRecord(true);
    form().ClickEcho(true);
    form().PreviewChannel = 9;
    form().PreviewPatch = 40;
    form().WriteSettings();
    const QMap<QString, QString> expected = {
        {"MIDI_IN", "0"},      {"MIDI_OUT", "1"},        {"METRO_RECORD", "1"},  {"METRO_PLAY", "0"},
        {"ECHO_ON", "1"},      {"PREVIEW_CHANNEL", "9"}, {"PREVIEW_PATCH", "40"},
    };
    EXPECT_EQ(settings.Settings, expected);
    manager.reset();
    // The store now holds MIDI_OUT "1" from the write, and the null string leaves it in place.
    makeManager(QString());
    EXPECT_EQ(form().GetOutputRow(), 1);
    EXPECT_EQ(form().GetInputRow(), 0);
    EXPECT_TRUE(form().MetroOnRecord);
    EXPECT_TRUE(form().GetEchoOn());
    EXPECT_EQ(form().PreviewPatch, 40);
}

TEST_F(DevicesForm, NoPortsAtAllMeansNoDefaultOutputAndNoCrash)
{
    // The toolkit is replaced by one with no ports at all before the manager is built.
    made = makeMemoryMidi({}, {});
    factory.Midi = made.Midi.get();
    makeManager();
    EXPECT_TRUE(form().GetOutputs().empty());
    // With no ports, a row past the end gives null and not a fallback.
    EXPECT_EQ(manager->GetOutputDevice(3), nullptr);
    EXPECT_EQ(manager->GetInputDevice(0), nullptr);
    // The bare manager is built from a factory that now returns no toolkit. It must still come up,
    // report that it is not running, report position -1 and fail the output check.
    factory.Midi = nullptr;  // a factory without a toolkit
    TMidiDeviceManager bare(&factory);
    EXPECT_FALSE(bare.GetDevicesForm()->IsRunning());
    EXPECT_EQ(bare.GetPlayPosition(), -1);
    EXPECT_FALSE(bare.CheckOutput());
}

TEST_F(DevicesForm, WithoutDefaultOutputTheCheckAsksAndReleasesWaitingRequests)
{
    makeManager(QString());
    // With no default output, the check fails. It shows one message and runs the devices dialog
    // once, both through the sink.
    EXPECT_FALSE(manager->CheckOutput());
    ASSERT_EQ(sink.Messages.size(), 1);
    EXPECT_EQ(sink.Messages[0], "Please select default MIDI output device...");
    EXPECT_EQ(sink.Dialogs.size(), 1) << "the devices dialog is shown modally";
    deliverPosted();
    // The failed check posts one WM_COMPOSEDONE and one WM_PLAYSTOPPED, so that requests waiting
    // on it are released.
    EXPECT_EQ(mainForm.Count(WM_COMPOSEDONE), 1);
    EXPECT_EQ(mainForm.Count(WM_PLAYSTOPPED), 1);

    EXPECT_EQ(manager->Prepare(0, 960), 0);
    EXPECT_EQ(manager->GetOutputDevice(-1), nullptr);
    deliverPosted();
    // Prepare and the track lookup together add two more WM_PLAYSTOPPED messages, which gives 3.
    EXPECT_EQ(mainForm.Count(WM_PLAYSTOPPED), 3);

    // A start only asks; it releases nothing and starts nothing.
    mainForm.Entries.clear();
    manager->StartPlay(&root, 0, 960);
    manager->SendEvents(nullptr, 0, false);
    deliverPosted();
    EXPECT_TRUE(mainForm.Entries.empty());
    EXPECT_FALSE(form().IsRunning());
    EXPECT_EQ(manager->GetPlayPosition(), -1);
}

TEST_F(DevicesForm, RecordingWithoutInputAsksForOne)
{
    // makeManager stores output "0", so only the input is lacking here.
    makeManager();
    manager->StartRecord(&root, 0, 960);
    EXPECT_EQ(sink.Messages, QStringList{"Please select MIDI input device..."});
    EXPECT_EQ(sink.Dialogs.size(), 1);
    deliverPosted();
    // The refused recording is released with one WM_PLAYSTOPPED and never starts.
    EXPECT_EQ(mainForm.Count(WM_PLAYSTOPPED), 1);
    EXPECT_FALSE(form().IsRunning());
}

TEST_F(DevicesForm, OutputRowsChooseAndCloseTheDefaultOutput)
{
    makeManager();
    TMidiOutDevice* a = form().GetOutputs()[0].get();
    // Row -1 asks for the default output.
    EXPECT_EQ(manager->GetOutputDevice(-1), a);
    EXPECT_EQ(manager->GetOutputDevice(0), a) << "the selected row";
    // Row 9 lies past both ports, so the lookup falls back to the default output.
    EXPECT_EQ(manager->GetOutputDevice(9), a) << "past the last port";
    TMidiOutDevice* b = form().GetOutputs()[1].get();
    EXPECT_EQ(manager->GetOutputDevice(1), b);
    // Asking for a row opens the port of that row.
    EXPECT_TRUE(b->IsOpen());

    // Clearing the check mark of the open default output closes it, and a
    // following play asks for a default output.
    form().UncheckOutputRow(0);
    EXPECT_FALSE(a->IsOpen());
    EXPECT_EQ(form().GetDefaultOutput(), nullptr);
    EXPECT_EQ(form().GetOutputRow(), -1);
    EXPECT_FALSE(manager->CheckOutput());

    // A port that cannot be opened leaves no default output.
    made.Ports->SetOpenFails(0, true);
    // The click reports "Unable to open Out A" and leaves the row at -1.
    form().ClickOutputRow(0);
    EXPECT_EQ(form().GetOutputRow(), -1);
    EXPECT_EQ(form().GetDefaultOutput(), nullptr);
    EXPECT_TRUE(sink.Messages.contains("Unable to open Out A"));
    // Port 0 cannot open and there is no default output to fall back to, so the lookup gives null.
    EXPECT_EQ(manager->GetOutputDevice(0), nullptr);
}

TEST_F(DevicesForm, PatchListsOfExactly128Lines)
{
    makeManager();
    QTemporaryDir dir;
    // Writes the given number of lines, each as "number: Sound number" with CRLF endings, and
    // returns the path of the file.
    auto writeList = [&](const QString& name, int lines) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QTextStream out(&file);
        for (int i = 0; i < lines; ++i)
            out << QString("%1: Sound %2\r\n").arg(i, 3).arg(i);
        return file.fileName();
    };
    EXPECT_FALSE(form().LoadPatchList(writeList("short.txt", 127)));
    EXPECT_EQ(sink.Beeps, 1);
    EXPECT_EQ(sink.Messages, QStringList{"Patch List must contain exactly 128 entries"});
    // A refused list leaves the current names in place.
    EXPECT_EQ(form().GetPatchNames()[0], "   0: Piano 1");
    EXPECT_FALSE(form().LoadPatchList(writeList("long.txt", 100000)));
    EXPECT_FALSE(form().LoadPatchList(dir.filePath("missing.txt")));
    // A list of 100000 lines and a file that does not exist are refused too, each with a beep,
    // which brings the count to 3.
    EXPECT_EQ(sink.Beeps, 3);

    ASSERT_TRUE(form().LoadPatchList(writeList("good.txt", 128)));
    EXPECT_EQ(form().GetPatchNames()[5], "  5: Sound 5");
    // Channel 0 is written as 1, and the name follows without its number field.
    EXPECT_EQ(manager->MakeInstrumentName(0, 5), "1 : Sound 5");
}

// Devices ▸ MIDI Devices... ▸ Settings ▸ Load, a list of 127 lines: the
// message is shown over the devices form, which runs modal and kept on top,
// not over the window behind it, even when the window system has not given
// the keyboard back to the form as the file dialog closed. Answered, it
// leaves the form taking clicks: Ok closes it.
TEST_F(DevicesForm, APatchListsMessageIsShownOverTheDevicesForm)
{
    makeManager();
    QTemporaryDir dir;
    // The list has 127 lines, which is one short, so loading it must show the message.
    const QString list = dir.filePath("short.txt");
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 127; ++i)
            file.write(QString("%1: Sound %2\n").arg(i, 3).arg(i).toLatin1());
    }
    // Runs the devices form modal as the program does, the user's clicks
    // in it; answers the file dialog with the list; records each message
    // with the window it is shown over.
    struct UserSink : KVRecordingSink {
        QString File;
        std::function<void(QDialog*)> Clicks;
        QList<QWidget*> Over;
        void ShowMessage(const QString& text) override
        {
            // Records the window that kvDialogParent names when the message is shown, which is the
            // window the message goes over.
            Over << kvDialogParent();
            KVRecordingSink::ShowMessage(text);
        }
        int ExecModal(QDialog* dialog) override
        {
            // The file dialog is answered at once without being shown. It is the only dialog this
            // sink adds to Dialogs.
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                Dialogs << dialog;
                files->selectFile(File);
                // Closed, it leaves no window active for a while.
                QApplication::setActiveWindow(nullptr);
                return QDialog::Accepted;
            }
            // The single shot fires inside the form's own exec loop, so the clicks happen while
            // the form is modal.
            QTimer::singleShot(0, dialog, [this, dialog] { Clicks(dialog); });
            return dialog->exec();
        }
    } user;
    user.File = list;
    TDevicesDialog* devices = form().Dialog();
    user.Clicks = [&](QDialog* shown) {
        ASSERT_EQ(shown, devices);
        ASSERT_EQ(QApplication::activeModalWidget(), devices);
        auto* tabs = devices->findChild<QTabWidget*>();
        // Clicks the third tab; the next line makes sure that it is Settings.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
        ASSERT_EQ(tabs->tabText(tabs->currentIndex()), "Settings");
        QPushButton* load = nullptr;
        for (QPushButton* button : devices->findChildren<QPushButton*>())
            if (button->text() == "Load")
                load = button;
        ASSERT_TRUE(load && load->isVisible());
        // Load opens the file dialog through ExecModal, which selects the short list, so the
        // message is shown from inside the modal form.
        QTest::mouseClick(load, Qt::LeftButton);
        for (QPushButton* button : devices->findChildren<QPushButton*>())
            if (button->text() == "Ok")
                QTest::mouseClick(button, Qt::LeftButton);
    };
    kvSetMessageSink(&user);
    const int result = manager->ShowDevicesDialog();
    kvSetMessageSink(&sink);
    EXPECT_EQ(result, int(QDialog::Accepted)) << "Ok closed the form";
    // Only the file dialog is recorded, because the branch for the devices form does not add to
    // Dialogs.
    EXPECT_EQ(user.Dialogs.size(), 1);
    EXPECT_EQ(user.Messages, QStringList{"Patch List must contain exactly 128 entries"});
    // The message must go over the devices form, even though the active window was cleared.
    EXPECT_EQ(user.Over, QList<QWidget*>{devices});
    EXPECT_EQ(user.Beeps, 1);
    // The refused list leaves the default names in the combo box.
    EXPECT_EQ(devices->PatchCombo->itemText(0), "   0: Piano 1");
}

// Without an output, a check asks: the message, then the devices form.
// While the user answers, the message's and the form's own event loops
// still handle a play's start, a track at a play tick, an audition's note,
// a recording without input and, once the form runs, the Devices command;
// each asked again (a message over the message, the form run inside the
// form that ran). Now each asks nothing: the form that runs comes to the
// front, and a request that waits for the check is released as before.
TEST_F(DevicesForm, WhileTheUserIsAskedForAPortNothingAsksAgain)
{
    // No default output is stored, so CheckOutput must ask.
    makeManager(QString());
    MidiEvent note = midiEvent(0xFFFFFFFF, 0x90, 60, 100);
    struct Request {
        const char* name;
        std::function<void()> make;
    };
    // These requests would each ask for a port if nothing were being asked already; here, run
    // during the message, they must add no message and open no dialog.
    const std::vector<Request> asking = {
        {"a play", [&] { EXPECT_EQ(manager->Prepare(0, 960), 0); }},
        {"a track at a play tick", [&] { EXPECT_EQ(manager->GetOutputDevice(-1), nullptr); }},
        {"an audition's note", [&] { manager->SendEvents(&note, 1, true); }},
        {"a recording without input", [&] { manager->StartRecord(&root, 0, 960); }},
    };
    // Runs the devices form modal, as the program does.
    struct UserSink : KVRecordingSink {
        std::function<void()> InMessage;
        std::function<void(QDialog*)> InDialog;
        void ShowMessage(const QString& text) override
        {
            KVRecordingSink::ShowMessage(text);
            // The requests run only from the first message, while that message is still being
            // shown, so that a message asked for again would show up as a second entry.
            if (Messages.size() == 1)
                InMessage();
        }
        int ExecModal(QDialog* dialog) override
        {
            Dialogs << dialog;
            // The single shot fires inside the form's exec loop, so the requests run while the
            // form is modal.
            QTimer::singleShot(0, dialog, [this, dialog] { InDialog(dialog); });
            return dialog->exec();
        }
    } user;
    user.InMessage = [&] {
        for (const Request& r : asking) {
            r.make();
            EXPECT_EQ(user.Messages.size(), 1) << r.name << ": the message still waits";
            EXPECT_TRUE(user.Dialogs.isEmpty()) << r.name;
        }
    };
    TDevicesDialog* devices = form().Dialog();
    RaiseCounter raised(devices);
    user.InDialog = [&](QDialog* shown) {
        // Any other dialog fails the test and is rejected, so that its loop ends.
        if (shown != devices) {
            ADD_FAILURE() << "another dialog ran";
            shown->reject();
            return;
        }
        // The Devices command is added only while the form runs; called then, it must return
        // Rejected and only raise the form.
        std::vector<Request> requests = asking;
        requests.push_back(
            {"the Devices command", [&] { EXPECT_EQ(manager->ShowDevicesDialog(), int(QDialog::Rejected)); }});
        for (const Request& r : requests) {
            const int before = raised.Raised;
            r.make();
            // RaiseCounter's count must grow, which shows that each request brought the running
            // form to the front.
            EXPECT_GT(raised.Raised, before) << r.name << ": the form is brought to the front";
            EXPECT_EQ(QApplication::activeModalWidget(), devices) << r.name;
            EXPECT_EQ(user.Messages.size(), 1) << r.name;
        }
        // Ok ends the form's exec; no output was chosen, so CheckOutput still returns false.
        for (QPushButton* button : devices->findChildren<QPushButton*>())
            if (button->text() == "Ok")
                QTest::mouseClick(button, Qt::LeftButton);
    };
    // Catches Qt's warnings, so a second exec of the running dialog would show up as "Recursive
    // call".
    QtWarnings warnings;
    kvSetMessageSink(&user);
    EXPECT_FALSE(manager->CheckOutput());
    kvSetMessageSink(&sink);
    EXPECT_EQ(user.Messages, QStringList{"Please select default MIDI output device..."});
    EXPECT_EQ(user.Dialogs.size(), 1) << "the form ran once";
    EXPECT_EQ(warnings.Containing("Recursive call"), QStringList());
    // The check's own, and twice those of the play, the track and the
    // recording.
    deliverPosted();
    // 5 is the check's one plus two each from the play and the track; 7 is the check's one plus
    // two each from the play, the track and the recording.
    EXPECT_EQ(mainForm.Count(WM_COMPOSEDONE), 1 + 2 * 2);
    EXPECT_EQ(mainForm.Count(WM_PLAYSTOPPED), 1 + 2 * 3);
    EXPECT_FALSE(form().IsRunning());
}

// The form has a fixed border: it keeps the size its controls ask for and
// offers no maximise button.
TEST_F(DevicesForm, TheDevicesFormCannotBeResized)
{
    makeManager();
    TDevicesDialog* devices = form().Dialog();
    devices->show();
    // The pending layout request is handled first, so the size limits are in place before they are
    // compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(devices->minimumSize(), devices->maximumSize());
    EXPECT_EQ(devices->size(), devices->sizeHint());
    EXPECT_FALSE(devices->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(devices->windowFlags() & Qt::WindowStaysOnTopHint);
    const QSize fixed = devices->size();
    // The larger size is refused and the form keeps its fixed size.
    devices->resize(fixed + QSize(200, 150));
    QCoreApplication::processEvents();
    EXPECT_EQ(devices->size(), fixed);
    devices->hide();
}

TEST_F(DevicesForm, DefaultPatchNames)
{
    // The text is compared exactly, blanks included.
    const QStringList& names = kvDefaultPatchNames();
    ASSERT_EQ(names.size(), 128);
    EXPECT_EQ(names[0], "   0: Piano 1");
    EXPECT_EQ(names[10], " 10: Music Box");
    EXPECT_EQ(names[100], "100: Brightness");
    EXPECT_EQ(names[117], "117: Melodic Tom ");
    EXPECT_EQ(names[127], "127: Gun Shot");
}

TEST_F(DevicesForm, TheDialogShowsTheChoicesAndStoresThemWhenHidden)
{
    makeManager();
    TDevicesDialog* dialog = form().Dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Set Default MIDI Devices");
    ASSERT_EQ(dialog->OutputList->count(), 2);
    // makeManager stores "0", so only the first output carries a mark.
    EXPECT_EQ(dialog->OutputList->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog->OutputList->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog->PreviewChannel->currentIndex(), 0) << "index 0 when none was chosen";
    EXPECT_EQ(dialog->PatchCombo->count(), 128);

    dialog->PreviewChannel->setCurrentIndex(9);
    dialog->MetroOnPlay->click();
    // Clicking the metronome box takes effect at once, before any settings are written.
    EXPECT_TRUE(manager->GetMetronome());
    // Clearing the open default output's mark closes the port.
    dialog->OutputList->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(form().GetOutputs()[0]->IsOpen());
    EXPECT_EQ(form().GetDefaultOutput(), nullptr);
    // Hiding the dialog writes the settings. MIDI_OUT becomes "-1" because the default output was
    // closed.
    dialog->hide();
    EXPECT_EQ(settings.Settings.value("PREVIEW_CHANNEL"), "9");
    EXPECT_EQ(settings.Settings.value("METRO_PLAY"), "1");
    EXPECT_EQ(settings.Settings.value("MIDI_OUT"), "-1");
}

// The synthesizer stands in for the mapper; its memory double here plays
// through "alsa" (its default), "file" or "jack", which never opens.
class AudioDriver : public DeviceTest {
protected:
    // The synthesizer's port comes after the one memory port, "Out A".
    static constexpr int kMapperRow = 1;  // after "Out A"
    void SetUp() override
    {
        DeviceTest::SetUp();
        // Replaces the fixture's toolkit with one that has "Out A" and a synthesizer port.
        made = makeMemoryMidi({"Out A"}, {}, true);
        factory.Midi = made.Midi.get();
    }
    // Offers three drivers, of which "jack" never opens; a non-empty argument fixes the driver as
    // the environment would.
    void useDrivers(const QString& fixed = {}) { made.Mapper->SetAudioDrivers({"alsa", "file", "jack"}, "jack", fixed); }
};

TEST_F(AudioDriver, TheStoredDriverIsTheOneTheSynthesizerOpensWith)
{
    struct Case {
        const char* name;
        const char* stored;  // null: nothing stored
        const char* fixed;   // the environment's driver, or empty
        const char* opened;  // null: the open fails
    };
    // With nothing stored the first driver, "alsa", is used, blanks around a stored name are
    // trimmed, and a fixed driver overrides the stored one.
    const Case cases[] = {
        {"nothing stored", nullptr, "", "alsa"},
        {"stored", "file", "", "file"},
        {"stored with blanks", " file ", "", "file"},
        {"a driver that does not open", "jack", "", nullptr},
        {"the environment overrides", "jack", "file", "file"},
    };
    for (const Case& c : cases) {
        sink.Messages.clear();
        useDrivers(QString::fromLatin1(c.fixed));
        // The store is cleared so that each case holds only its own AUDIO_DRIVER and the MIDI_OUT
        // that makeManager writes.
        settings.Settings.clear();
        if (c.stored)
            settings.Settings["AUDIO_DRIVER"] = QString::fromLatin1(c.stored);
        // Choosing the synthesizer's row makes the manager open it at construction, with the
        // driver under test.
        makeManager(QString::number(kMapperRow));
        if (c.opened) {
            EXPECT_EQ(made.Mapper->LastOpenDriver(), QString::fromLatin1(c.opened)) << c.name;
            EXPECT_EQ(form().GetOutputRow(), kMapperRow) << c.name;
            EXPECT_TRUE(sink.Messages.isEmpty()) << c.name << qPrintable(sink.Messages.join('\n'));
        } else {
            // One message names the port and the driver; the program goes on
            // without a default output, which a play then asks for.
            EXPECT_EQ(sink.Messages,
                      QStringList{"Unable to open Mapper\nThe audio driver \"jack\" cannot be opened."})
                << c.name;
            EXPECT_EQ(form().GetDefaultOutput(), nullptr) << c.name;
            EXPECT_FALSE(manager->CheckOutput()) << c.name;
        }
        manager.reset();
    }
}

TEST_F(AudioDriver, IsStoredWithTheOtherSettingsOnlyWhenThereIsASynthesizer)
{
    // The drivers have not been offered yet, so the written settings leave AUDIO_DRIVER out.
    makeManager(QString());
    form().WriteSettings();
    EXPECT_FALSE(settings.Settings.contains("AUDIO_DRIVER")) << "no port plays through an audio driver";
    manager.reset();

    useDrivers();
    settings.Settings = {{"AUDIO_DRIVER", "file"}};
    makeManager(QString());
    form().WriteSettings();
    EXPECT_EQ(settings.Settings.value("AUDIO_DRIVER"), "file");
    // An empty stored driver is written back empty and is not replaced by a driver name.
    settings.Settings = {{"AUDIO_DRIVER", ""}};
    manager.reset();
    makeManager(QString());
    form().WriteSettings();
    EXPECT_EQ(settings.Settings.value("AUDIO_DRIVER"), "") << "FluidSynth's own default stays the choice";
}

TEST_F(AudioDriver, ChoosingOneInTheDialogReopensTheSynthesizerAndIsStoredWhenHidden)
{
    useDrivers();
    makeManager(QString::number(kMapperRow));
    // The synthesizer was opened once, at construction.
    ASSERT_EQ(made.Mapper->OpenCount(0), 1);
    TDevicesDialog* dialog = form().Dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    QComboBox* drivers = dialog->findChild<QComboBox*>("AudioDriver");
    ASSERT_NE(drivers, nullptr);
    EXPECT_FALSE(drivers->parentWidget()->isHidden());
    EXPECT_TRUE(drivers->isEnabled());
    EXPECT_EQ(drivers->count(), 3);
    // Nothing is stored, so the first driver is shown.
    EXPECT_EQ(drivers->currentText(), "alsa");

    // Moving to the next driver reopens the open synthesizer through that driver at once, and the
    // row stays chosen.
    QTest::keyClick(drivers, Qt::Key_Down);
    EXPECT_EQ(drivers->currentText(), "file");
    EXPECT_EQ(made.Mapper->OpenCount(0), 2) << "the open synthesizer plays through the new driver at once";
    EXPECT_EQ(made.Mapper->LastOpenDriver(), "file");
    EXPECT_EQ(form().GetOutputRow(), kMapperRow);
    EXPECT_TRUE(sink.Messages.isEmpty());

    // A driver that does not open: one message, no default output, no mark.
    QTest::keyClick(drivers, Qt::Key_Down);
    EXPECT_EQ(drivers->currentText(), "jack");
    EXPECT_EQ(sink.Messages.size(), 1);
    EXPECT_EQ(form().GetDefaultOutput(), nullptr);
    EXPECT_EQ(dialog->OutputList->item(kMapperRow)->checkState(), Qt::Unchecked);
    dialog->hide();
    // Hiding stores the chosen driver even though it failed, and it stores MIDI_OUT as "-1".
    EXPECT_EQ(settings.Settings.value("AUDIO_DRIVER"), "jack");
    EXPECT_EQ(settings.Settings.value("MIDI_OUT"), "-1");
}

TEST_F(AudioDriver, TheDialogHidesTheChoiceWithoutASynthesizerAndLocksOneTheEnvironmentFixes)
{
    makeManager(QString());
    TDevicesDialog* dialog = form().Dialog();
    dialog->show();
    EXPECT_TRUE(dialog->findChild<QComboBox*>("AudioDriver")->parentWidget()->isHidden());
    dialog->hide();
    manager.reset();

    // A fixed driver is shown in the box but locked.
    useDrivers("file");
    makeManager(QString());
    dialog = form().Dialog();
    dialog->show();
    QComboBox* drivers = dialog->findChild<QComboBox*>("AudioDriver");
    EXPECT_FALSE(drivers->parentWidget()->isHidden());
    EXPECT_FALSE(drivers->isEnabled());
    EXPECT_EQ(drivers->currentText(), "file");
    dialog->hide();
}

// The devices form and its dialog belong to the device module: opened and
// closed once, they go while the application still exists, the program ends
// with 0, and the synthesizer's file gets its whole header.
TEST(DevicesFormAtExit, GoesBeforeTheApplicationAndClosesItsPorts)
{
    // Returns -2 when the probe program named by KV_EXIT_PROBE cannot start or runs past 60
    // seconds, -1 when it does not exit normally, and otherwise its exit code, with its output
    // kept in out.
    auto run = [](const QStringList& arguments, QString& out) {
        QProcess probe;
        probe.start(QStringLiteral(KV_EXIT_PROBE), arguments);
        if (!probe.waitForStarted() || !probe.waitForFinished(60000))
            return -2;
        out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    };
    QString out;
    EXPECT_EQ(run({"memory"}, out), 0) << qPrintable(out);
    // The second line is printed only when the form's destroyed signal fires while an application
    // instance exists.
    EXPECT_EQ(out, "dialog closed\nform freed while the application exists\n");

    if (KVSynthOptions::DefaultSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font";
    QTemporaryDir dir;
    const QString wav = dir.filePath("exit.wav");
    const int code = run({"synth", wav}, out);
    // The probe exits 3 and prints the recorded messages, so "Unable to open" means that the file
    // driver could not be opened here.
    if (code == 3 && out.contains("Unable to open"))
        GTEST_SKIP() << "FluidSynth has no file driver here";
    EXPECT_EQ(code, 0) << qPrintable(out);
    EXPECT_EQ(out, "dialog closed\nform freed while the application exists\n");
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A canonical WAV header is 44 bytes long, so the file must hold more than that.
    ASSERT_GT(bytes.size(), 44);
    ASSERT_TRUE(bytes.startsWith("RIFF"));
    // The RIFF size field at byte 4 counts the whole file less its first 8 bytes; it is right only
    // once the header has been finished.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8)) << "the header is written";
    EXPECT_GT(loudestSample(bytes), 1000);
}

TEST_F(DevicesForm, ShowDevicesDialogRunsItModally)
{
    makeManager();
    // The sink returns 1, and that is what ShowDevicesDialog must pass on.
    sink.ModalResult = 1;
    EXPECT_EQ(manager->ShowDevicesDialog(), 1);
    ASSERT_EQ(sink.Dialogs.size(), 1);
    EXPECT_EQ(sink.Dialogs[0], form().Dialog());
}

TEST_F(DevicesForm, TheMetronomeDialogEditsTheClick)
{
    makeManager();
    MidiEvent& click = form().GetMetronomeClick();
    EXPECT_EQ(click.Time, 0xFFFFFFFFu);
    EXPECT_EQ(click.Status, 0x99);
    EXPECT_EQ(click.Data1, 76);
    EXPECT_EQ(click.Data2, 100);
    // The recording sink runs the dialog without user input, and its result, 0, is returned.
    EXPECT_EQ(manager->ShowMetronomeDialog(), 0);
    EXPECT_EQ(sink.Dialogs.size(), 1);
}

}  // namespace

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "metro.h"

namespace {

TEST(MetronomeForm, ShowsTheClickAndStoresItsBoxesOnOk)
{
    midiTestApp();
    KVRecordingSink sink;
    KVMessageSink* previous = kvSetMessageSink(&sink);
    MidiEvent click = midiEvent(0xFFFFFFFF, 0x99, 76, 100);
    {
        TMetroForm form(click);
        form.show();
        EXPECT_EQ(form.windowTitle(), "Metronome Settings");
        // The channel box shows the low four bits of the status, so 0x99 shows "9".
        EXPECT_EQ(form.txtChannel->text(), "9");
        EXPECT_EQ(form.txtPitch->text(), "76");
        EXPECT_EQ(form.txtVolume->text(), "100");
        // The first push button found is clicked, and it is taken as Ok.
        QTest::mouseClick(form.findChild<QPushButton*>(), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(click.Status, 0x99) << "the 9 stays";
    }
    {
        TMetroForm form(click);
        form.show();
        form.txtChannel->selectAll();
        QTest::keyClicks(form.txtChannel, "3");
        form.txtVolume->selectAll();
        QTest::keyClicks(form.txtVolume, "50");
        QTest::mouseClick(form.findChild<QPushButton*>(), Qt::LeftButton);
    }
    // Checked after the form is gone: channel 3 replaces the low four bits, which gives 0x93,
    // while the pitch stays and the volume becomes 50.
    EXPECT_EQ(click.Status, 0x93);
    EXPECT_EQ(click.Data1, 76);
    EXPECT_EQ(click.Data2, 50);
    EXPECT_TRUE(sink.Messages.isEmpty());
    kvSetMessageSink(previous);
}

TEST(MetronomeForm, RefusesBoxesOutOfRangeOrNoNumberAndStoresNothing)
{
    midiTestApp();
    struct Case {
        const char* name;
        // A pointer to the box member, so that each case can choose which box gets the bad text.
        QLineEdit* TMetroForm::*box;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"channel 16", &TMetroForm::txtChannel, "16", "The channel must be a number from 0 to 15."},
        {"channel x", &TMetroForm::txtChannel, "x", "'x' is not a valid integer value"},
        {"channel -1", &TMetroForm::txtChannel, "-1", "The channel must be a number from 0 to 15."},
        {"pitch 128", &TMetroForm::txtPitch, "128", "The pitch must be a number from 0 to 127."},
        {"volume 200", &TMetroForm::txtVolume, "200", "The volume must be a number from 0 to 127."},
    };
    for (const Case& c : cases) {
        KVRecordingSink sink;
        KVMessageSink* previous = kvSetMessageSink(&sink);
        MidiEvent click = midiEvent(0xFFFFFFFF, 0x99, 76, 100);
        {
            TMetroForm form(click);
            form.show();
            // Bytes of the boxes before the refused one must not go in either.
            form.txtChannel->selectAll();
            // The channel is set to 2 first, so that a partial store would show up as status 0x92.
            QTest::keyClicks(form.txtChannel, "2");
            QLineEdit* box = form.*c.box;
            box->selectAll();
            QTest::keyClicks(box, c.text);
            QTest::mouseClick(form.findChild<QPushButton*>(), Qt::LeftButton);
            // A refused Ok keeps the form open; reject then closes it without storing anything.
            EXPECT_TRUE(form.isVisible()) << c.name << ": Ok keeps the form open";
            form.reject();
            EXPECT_FALSE(form.isVisible()) << c.name;
        }
        EXPECT_EQ(click.Status, 0x99) << c.name;
        EXPECT_EQ(click.Data1, 76) << c.name;
        EXPECT_EQ(click.Data2, 100) << c.name;
        ASSERT_FALSE(sink.Messages.isEmpty()) << c.name;
        // Only the first message is compared, which is the one that names the box refused.
        EXPECT_EQ(sink.Messages.front(), QString::fromLatin1(c.message)) << c.name;
        kvSetMessageSink(previous);
    }
}

// Asked for again while it runs (a double click on Loop reached through a
// queued event), the metronome form that runs comes to the front; no second
// form opens, and the click takes the numbers of the one the user answers.
TEST_F(DevicesForm, TheMetronomeFormAskedForWhileItRunsComesToTheFront)
{
    makeManager();
    struct UserSink : KVRecordingSink {
        std::function<void(QDialog*)> InDialog;
        int ExecModal(QDialog* dialog) override
        {
            Dialogs << dialog;
            QTimer::singleShot(0, dialog, [this, dialog] { InDialog(dialog); });
            return dialog->exec();
        }
    } user;
    int again = -1;
    bool broughtToTheFront = false;
    user.InDialog = [&](QDialog* shown) {
        auto* metronome = qobject_cast<TMetroForm*>(shown);
        // Anything but the first metronome form is rejected at once, so a second form would still
        // show up in Dialogs.
        if (!metronome || user.Dialogs.size() > 1) {
            shown->reject();
            return;
        }
        RaiseCounter raised(metronome);
        // Asked for again inside the running form, the dialog returns Rejected and raises the
        // running form.
        again = manager->ShowMetronomeDialog();
        broughtToTheFront = raised.Raised > 0;
        metronome->txtChannel->selectAll();
        QTest::keyClicks(metronome->txtChannel, "3");
        // Ok of the running form stores channel 3, which gives status 0x93 in the form's click.
        QTest::mouseClick(metronome->findChild<QPushButton*>(), Qt::LeftButton);
    };
    kvSetMessageSink(&user);
    EXPECT_EQ(manager->ShowMetronomeDialog(), int(QDialog::Accepted));
    kvSetMessageSink(&sink);
    EXPECT_EQ(again, int(QDialog::Rejected));
    EXPECT_TRUE(broughtToTheFront);
    EXPECT_EQ(user.Dialogs.size(), 1) << "one form ran";
    EXPECT_EQ(form().GetMetronomeClick().Status, 0x93);
}

}  // namespace
