// The instrument settings window driven with keys and clicks: its caption,
// the instrument's name from channel and patch, "Clear Patch", the bars and
// switches heard on the connected port, one window per instrument, and the
// window going with its instrument or track.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cstdio>
#include <functional>

#include "devicetestsupport.h"
#include "kvtestpaths.h"
#include "midiinstreditor.h"
#include "selectionbar.h"

namespace {

// The fixture builds the manager and one track added with 0, and names the track "Track 1", which
// the caption test reads back as "Midi: Track 1". `instrument` is that track's instrument until a
// test points it at another.
class InstrumentWindow : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        makeManager();
        NoteParms& parms = addTrack(0);
        tracks.back()->Node.Name = "Track 1";
        instrument = &instrumentOf(parms);
    }
    TMidiInstrumentForm* open()
    {
        // Shows the window through the instrument and fetches it back. The cast gives null when
        // there is no form, which each test checks before going on. Waiting until the window is
        // exposed lets the key clicks and grabs that follow reach a shown window.
        instrument->ShowEditor();
        auto* form = qobject_cast<TMidiInstrumentForm*>(instrument->GetEditorForm());
        if (form) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        }
        return form;
    }
    static int openWindows()
    {
        // Only visible top-level instrument forms are counted. This is how one window per
        // instrument, and none after OK, are proven.
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TMidiInstrumentForm*>(widget) && widget->isVisible())
                ++count;
        return count;
    }
    // The controller messages sent on the instrument's channel, as (number, value).
    std::vector<std::pair<int, int>> controllers()
    {
        std::vector<std::pair<int, int>> found;
        // 0xB0 is the control-change status of the first channel. Data1 holds the controller
        // number and Data2 its value.
        for (const auto& s : sentWith(0xB0))
            found.emplace_back(s.Event.Data1, s.Event.Data2);
        return found;
    }

    TMidiInstr* instrument = nullptr;
};

TEST_F(InstrumentWindow, ShowsTheTracksNameAndTheInstrumentsSettings)
{
    // The values are set before the window opens, so what is checked is what the form loaded from
    // the instrument.
    instrument->SetAttributeValue("Volume", 100);
    instrument->SetAttributeValue("Transpose", -5);
    instrument->SetAttributeValue("Patch", 3);
    TMidiInstrumentForm* form = open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Midi: Track 1");
    EXPECT_GE(form->minimumWidth(), 273);
    EXPECT_GE(form->minimumHeight(), 248);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->ChannelCombo->count(), 16);
    EXPECT_EQ(form->ChannelCombo->currentText(), "1");
    EXPECT_EQ(form->PatchCombo->count(), 128);
    EXPECT_EQ(form->PatchCombo->currentIndex(), 3);
    EXPECT_EQ(form->VolumeBar->value(), 100);
    EXPECT_EQ(form->VolumeText->text(), "100");
    EXPECT_EQ(form->TransposeBar->value(), -5);
    EXPECT_EQ(form->DeviceCombo->count(), 2);
    // With two rows and index -1, no row is chosen, which stands for the default output.
    EXPECT_EQ(form->DeviceCombo->currentIndex(), -1) << "the default output";
    EXPECT_EQ(form->DeviceCombo->toolTip(), "MIDI output device: Leave blank for DEFAULT device");
    EXPECT_EQ(form->BitBtn2->toolTip(), "Remove MIDI program change");
}

// The five controller bars show their selection band from 0 to the position.
TEST_F(InstrumentWindow, TheControllerBarsShowTheirSelectionFromZero)
{
    instrument->SetAttributeValue("Volume", 100);
    TMidiInstrumentForm* form = open();
    ASSERT_NE(form, nullptr);
    auto* volume = dynamic_cast<TSelectionBar*>(form->VolumeBar);
    ASSERT_NE(volume, nullptr);
    // A volume of 100 gives a band from 0 to 100.
    EXPECT_EQ(std::make_pair(volume->SelStart(), volume->SelEnd()), std::make_pair(0, 100));
    for (QSlider* slider : {form->VolumeBar, form->PanBar, form->PortoBar, form->ChorusBar, form->ReverbBar}) {
        auto* bar = dynamic_cast<TSelectionBar*>(slider);
        ASSERT_NE(bar, nullptr);
        slider->setFocus();
        // Home moves the bar to its lowest value and two PageUps lift it above 0. The band's end
        // must then follow the position, and a pixel two rows above the band's bottom must have
        // the palette's highlight colour.
        QTest::keyClick(slider, Qt::Key_Home);
        QTest::keyClick(slider, Qt::Key_PageUp);
        QTest::keyClick(slider, Qt::Key_PageUp);
        EXPECT_EQ(bar->SelEnd(), slider->value());
        EXPECT_GT(slider->value(), 0);
        const QRect band = bar->BandRect();
        ASSERT_FALSE(band.isEmpty());
        const QImage shot = bar->grab().toImage();
        EXPECT_EQ(shot.pixelColor(band.center().x(), band.bottom() - 2),
                  bar->palette().color(QPalette::Active, QPalette::Highlight));
    }
}

TEST_F(InstrumentWindow, ChannelAndPatchNameTheInstrument)
{
    TMidiInstrumentForm* form = open();
    ASSERT_NE(form, nullptr);
    form->PatchCombo->setFocus();
    // Down moves the patch to index 1 and Up brings it back to 0. The name is then the 1-based
    // channel, " :  ", and the patch name. After Down on the channel box, channel 1 is stored and
    // the name starts with "2".
    QTest::keyClick(form->PatchCombo, Qt::Key_Down);
    EXPECT_EQ(instrument->GetAttributeValue("Patch"), 1);
    QTest::keyClick(form->PatchCombo, Qt::Key_Up);
    EXPECT_EQ(instrument->GetAttributeValue("Patch"), 0);
    EXPECT_EQ(instrument->GetName(), "1 :  Piano 1");

    form->ChannelCombo->setFocus();
    QTest::keyClick(form->ChannelCombo, Qt::Key_Down);
    EXPECT_EQ(instrument->GetAttributeValue("Channel"), 1);
    EXPECT_EQ(instrument->GetName(), "2 :  Piano 1");
}

// The track's row shows the instrument's name: each new name the window
// gives (a patch, a channel under a patch, "Clear Patch") tells the main
// window that the track changed, which passes it on to the views; a choice
// that leaves the name as it was tells nothing.
TEST_F(InstrumentWindow, EachNewNameTellsTheViewsThatTheTrackChanged)
{
    TMidiInstrumentForm* form = open();
    ASSERT_NE(form, nullptr);
    // The track node's address is what each WM_OBJECTCHANGED must carry in WParam.
    const intptr_t track = intptr_t(&tracks.back()->Node);
    struct Step {
        const char* Name;
        std::function<void()> Do;
        const char* Named;
        int Told;
    };
    const Step steps[] = {
        {"a patch", [&] { form->PatchCombo->setFocus(); QTest::keyClick(form->PatchCombo, Qt::Key_Down); },
         "1 :  Piano 2", 1},
        {"a channel", [&] { form->ChannelCombo->setFocus(); QTest::keyClick(form->ChannelCombo, Qt::Key_Down); },
         "2 :  Piano 2", 1},
        {"Clear Patch", [&] { QTest::mouseClick(form->BitBtn2, Qt::LeftButton); }, "", 1},
        {"a channel without a patch", [&] { QTest::keyClick(form->ChannelCombo, Qt::Key_Down); }, "", 0},
        {"Clear Patch again", [&] { QTest::mouseClick(form->BitBtn2, Qt::LeftButton); }, "", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        // The log is cleared before each step, so the counts are per step. The last two steps
        // leave the name "" as it was, so they expect no message.
        mainForm.Entries.clear();
        step.Do();
        // Posted messages are delivered before the log is read.
        deliverPosted();
        EXPECT_EQ(instrument->GetName(), QString::fromLatin1(step.Named));
        // ASSERT stops the loop at the first wrong count, so later steps do not run on a wrong
        // state.
        ASSERT_EQ(mainForm.Count(WM_OBJECTCHANGED), step.Told);
        for (const MessageLog::Entry& e : mainForm.Entries)
            if (e.Message == WM_OBJECTCHANGED) {
                EXPECT_EQ(e.WParam, track);
            }
    }
}

TEST_F(InstrumentWindow, ClearPatchStoresNoPatchAndConnectSendsNoProgramChange)
{
    TMidiInstrumentForm* form = open();
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    // Clearing the patch leaves the box with no row, stores -1 and empties the name.
    EXPECT_EQ(form->PatchCombo->currentIndex(), -1);
    EXPECT_EQ(instrument->GetAttributeValue("Patch"), -1);
    EXPECT_EQ(instrument->GetName(), "");
    instrument->Connect();
    EXPECT_TRUE(sentWith(0xC0, true).empty());
    // A score still has a voice for it: its channel's, as a player sounds
    // the channel without a program change.
    FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    // A program folder is set only for the score writers and is cleared afterwards, so later tests
    // start without it.
    TMidiInstr::SetProgramFolder(QStringLiteral(KV_BIN_DIR));
    EXPECT_EQ(instrument->WriteCSTables(1, sink), 2);
    EXPECT_EQ(instrument->WriteCSInstrument(1, 1, sink), 1);
    std::fclose(sink);
    TMidiInstr::SetProgramFolder(QString());
}

TEST_F(InstrumentWindow, BarsAndSwitchesAreHeardAtOnceOnTheConnectedPort)
{
    // The instrument is connected before the window opens, so each move is heard on the port at
    // once.
    instrument->Connect();
    TMidiInstrumentForm* form = open();
    ASSERT_NE(form, nullptr);
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::pair<int, int>> expected;
    };
    // Builds an action that focuses a bar and presses Up once, which is one step.
    auto up = [](QSlider* bar) {
        return [bar] {
            bar->setFocus();
            QTest::keyClick(bar, Qt::Key_Up);
        };
    };
    const Case cases[] = {
        {"volume", up(form->VolumeBar), {{7, 65}}},
        {"pan", up(form->PanBar), {{10, 65}}},
        {"chorus", up(form->ChorusBar), {{93, 1}}},
        {"reverb", up(form->ReverbBar), {{91, 1}}},
        {"portamento time while off", up(form->PortoBar), {}},
        {"portamento on", [&] { QTest::mouseClick(form->PortOn, Qt::LeftButton); }, {{65, 127}, {5, 0}}},
        {"portamento time while on", up(form->PortoBar), {{5, 2}}},
        {"sostenuto on", [&] { QTest::mouseClick(form->SosOn, Qt::LeftButton); }, {{64, 127}}},
        {"muted volume",
         [&] {
             instrument->SetMute(true);
             // Setting the mute may send messages of its own, so the record is cleared after it.
             // The step alone must then send nothing while muted.
             made.Ports->ClearSent();
             up(form->VolumeBar)();
         },
         {}},
    };
    for (const Case& c : cases) {
        made.Ports->ClearSent();
        c.act();
        EXPECT_EQ(controllers(), c.expected) << c.name;
    }
    EXPECT_EQ(form->PortoText->text(), "2");
    EXPECT_EQ(instrument->GetPortamentoTime(), 2) << "the move while off stored nothing";
    // The muted step is still stored: 64, then 65, then 66.
    EXPECT_EQ(instrument->GetAttributeValue("Volume"), 66);
}

TEST_F(InstrumentWindow, PortamentoTimeIsNotStoredWhileOff)
{
    TMidiInstrumentForm* form = open();
    ASSERT_NE(form, nullptr);
    form->PortoBar->setFocus();
    QTest::keyClick(form->PortoBar, Qt::Key_PageUp);
    EXPECT_GT(form->PortoBar->value(), 0);
    // The bar has moved, but the stored time stays 0 while portamento is off.
    EXPECT_EQ(instrument->GetPortamentoTime(), 0);
}

TEST_F(InstrumentWindow, TransposeAndDeviceChoices)
{
    TMidiInstrumentForm* form = open();
    ASSERT_NE(form, nullptr);
    form->TransposeBar->setFocus();
    QTest::keyClick(form->TransposeBar, Qt::Key_Right);
    EXPECT_EQ(instrument->GetAttributeValue("Transpose"), 1);
    EXPECT_EQ(form->TransposeText->text(), "1");

    form->DeviceCombo->setFocus();
    // End picks the second of the two rows, which is port index 1. DefaultBtn brings back -1 and
    // an unchosen box.
    QTest::keyClick(form->DeviceCombo, Qt::Key_End);
    EXPECT_EQ(instrument->GetPortIndex(), 1);
    QTest::mouseClick(form->DefaultBtn, Qt::LeftButton);
    EXPECT_EQ(instrument->GetPortIndex(), -1);
    EXPECT_EQ(form->DeviceCombo->currentIndex(), -1);
}

TEST_F(InstrumentWindow, OneWindowPerInstrumentAndOkFreesIt)
{
    TMidiInstrumentForm* form = open();
    ASSERT_NE(form, nullptr);
    // A second show returns the same form, not a new window.
    instrument->ShowEditor();
    EXPECT_EQ(instrument->GetEditorForm(), form);
    EXPECT_EQ(openWindows(), 1);

    QPointer<TMidiInstrumentForm> watched = form;
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(instrument->GetEditorForm(), nullptr);
    // The form's pointer on the instrument is cleared at once. Its deletion arrives as a deferred
    // event, so those events are sent before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(openWindows(), 0);
}

TEST_F(InstrumentWindow, ClosesWhenItsInstrumentOrTrackGoes)
{
    QPointer<TMidiInstrumentForm> form = open();
    ASSERT_FALSE(form.isNull());
    // No events are flushed here: the window is gone as soon as the instrument is released.
    tracks.back()->Parms.SetInstrument(nullptr);  // the track lets go of it
    EXPECT_TRUE(form.isNull());

    auto* other = static_cast<TMidiInstr*>(manager->CreateInstrument(0));
    tracks.back()->Parms.SetInstrument(other);
    instrument = other;
    form = open();
    ASSERT_FALSE(form.isNull());
    // Destroying the tracks takes the new instrument's window with them.
    tracks.clear();
    EXPECT_TRUE(form.isNull());
}

}  // namespace

// An instrument on the default output (no row of its own) plays on the
// default output: the device box names it, before a row is chosen and after
// "Reset Default".
TEST_F(InstrumentWindow, TheDeviceBoxNamesTheOutputTheTrackPlaysOn)
{
    // `form()` here is the fixture's device form, called before the local `form` on the next line
    // hides it.
    ASSERT_NE(form().GetDefaultOutput(), nullptr);
    ASSERT_EQ(form().GetDefaultOutput()->GetName(), "Out A");
    TMidiInstrumentForm* form = open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(instrument->GetPortIndex(), -1);
    EXPECT_EQ(form->DeviceCombo->currentIndex(), -1);
    // With no row chosen, the placeholder names the default output.
    EXPECT_EQ(form->DeviceCombo->placeholderText(), "Out A (default)");

    form->DeviceCombo->setFocus();
    QTest::keyClick(form->DeviceCombo, Qt::Key_End);
    EXPECT_EQ(form->DeviceCombo->currentText(), "Out B");
    QTest::mouseClick(form->DefaultBtn, Qt::LeftButton);
    EXPECT_EQ(instrument->GetPortIndex(), -1);
    EXPECT_EQ(form->DeviceCombo->currentIndex(), -1);
    EXPECT_EQ(form->DeviceCombo->placeholderText(), "Out A (default)");
}
