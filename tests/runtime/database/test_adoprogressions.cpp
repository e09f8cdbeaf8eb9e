// The progression repository: the stored bytes written out by hand, the
// list's texts from the composition, saving through the connection (stored
// before the window shows), the navigator's Edit, loading that appends,
// damaged data, and the audition on a test clock.
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "adoprogressions.h"
#include "chordevent.h"
#include "databasetest.h"
#include "fakefactory.h"
#include "fakeiocontroller.h"
#include "outputquestion.h"
#include "repositoryblobs.h"
#include "repositoryworld.h"

namespace {

// Builds a chord event through kvNewChordEvent; the caller owns it and must free it with
// kvFreeEvent, as freeAll does. Fields left unset show as -1 in ChordsText, as the expected text
// in LoadingAppendsTheChosenProgression shows for ScaleID, ScaleRoot and AltBass.
TCEChordEvent* chord(int time, int duration, int chordID, int16_t root, const char* name)
{
    TCEChordEvent fields;
    fields.Time = time;
    fields.Duration = duration;
    fields.ChordID = chordID;
    fields.ChordRoot = root;
    return kvNewChordEvent(fields, QString::fromLatin1(name));
}

// Clears the list after freeing, so a later freeAll, such as the one in TearDown, frees nothing
// twice.
void freeAll(TChordEventList& chords)
{
    for (TCEChordEvent* c : chords)
        kvFreeEvent(c);
    chords.clear();
}

class ProgressionWindow : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        ASSERT_TRUE(Db().Connection(dfCmpData).isOpen());
        // These attributes give the texts the save writes: 240 ticks per beat with 3 beats is
        // "3/4", key 2 is "D Maj", and 12 measures is a Length of 12.
        Root.Attributes = {{"TicksPerBeat", 240}, {"BeatsPerMeasure", 3}, {"Measures", 12}, {"KeySignature", 2}};
        // Root adopts the track, so the save reads the composition's attributes through the track.
        Root.Adopt(Track.Object);
        // The factory is how the window reaches the fake controller and this test's connection.
        Factory.AudioController = &Controller;
        Factory.DBConnection = &Db();
    }
    void TearDown() override
    {
        // Frees whatever a test left in Chords.
        freeAll(Chords);
        DatabaseTest::TearDown();
    }

    // Chord ids are looked up by name, so the tests do not depend on the ids of the seeded rows.
    int ChordID(const char* name)
    {
        return Scalar(dfCmpData, QStringLiteral("SELECT ID FROM tblChords WHERE Name = ?"), {QString::fromLatin1(name)})
            .toInt();
    }

    QVariant Column(const char* column, const QString& name)
    {
        return Scalar(dfCmpData, QStringLiteral("SELECT %1 FROM tblProgressions WHERE Name = ?").arg(column), {name});
    }

    void Store(const QString& name, const QByteArray& data)
    {
        // KeySig, TimeSig and Length are fixed values; only the name and the data vary between
        // stored rows.
        ASSERT_TRUE(Exec(dfCmpData, QStringLiteral("INSERT INTO tblProgressions (Name, KeySig, TimeSig, Length, Data) "
                                                   "VALUES (?, 'C Maj', '4/4', 8, ?)"),
                         {name, data}));
    }

    AttributedObject Root;
    NoteTrack Track{QStringLiteral("Chords 1")};
    FakeIOController Controller;
    FakeFactory Factory;
    // Owned by the fixture and freed in TearDown; each test assigns it fresh chords.
    TChordEventList Chords;
};

TEST(ProgressionData, BytesWrittenByHand)
{
    TChordEventList none;
    // A list with no chords still writes a header.
    EXPECT_EQ(WriteProgressionBlob(none), Hex("F4 01 00 00  00 00 00 00"));
    TChordEventList one{chord(960, 480, 7, 2, "")};
    one[0]->ScaleID = 3;
    one[0]->ScaleRoot = 9;
    one[0]->AltBass = 4;
    // Time, Duration, ChordID, ScaleID, ScaleRoot, ChordRoot, AltBass, L 1, byte 0.
    const QByteArray bytes = Hex("F4 01 00 00  01 00 00 00  C0 03 00 00  E0 01 00 00  07 00 00 00  03 00 00 00"
                                 "09 00  02 00  04 00  01 00 00 00  00");
    EXPECT_EQ(WriteProgressionBlob(one), bytes);
    // Reading appends: the "kept" event stays first and the read chord follows it, with an empty
    // name and the written ScaleRoot.
    TChordEventList loaded{chord(0, 1, 1, 0, "kept")};
    ASSERT_EQ(ReadProgressionBlob(bytes, loaded), TBlobRead::Read);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->Name(), QStringLiteral("kept"));
    EXPECT_EQ(loaded[1]->Name(), QString());
    EXPECT_EQ(loaded[1]->ScaleRoot, 9);
    // A blob with no chords reports Read and adds nothing.
    EXPECT_EQ(ReadProgressionBlob(Hex("F4 01 00 00  00 00 00 00"), loaded), TBlobRead::Read);
    EXPECT_EQ(loaded.size(), 2u);
    freeAll(loaded);
    freeAll(one);
}

TEST(ProgressionData, DamagedDataAddsNothing)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"count past the end", Hex("F4 01 00 00  02 00 00 00")},
        {"name past the end", Hex("F4 01 00 00  01 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                  "00 00 00 00 00 00  09 00 00 00  41 42")},
        {"negative count", Hex("F4 01 00 00  FF FF FF FF")},
        {"header cut", Hex("F4 01 00")},
    };
    // Every damaged blob reports Damaged and leaves the list exactly as it was, with no partial
    // append, even where a whole chord fits and only its name runs past the end.
    for (const Case& c : cases) {
        TChordEventList chords{chord(0, 1, 1, 0, "kept")};
        EXPECT_EQ(ReadProgressionBlob(c.bytes, chords), TBlobRead::Damaged) << c.name;
        EXPECT_EQ(chords.size(), 1u) << c.name;
        freeAll(chords);
    }
}

TEST(ProgressionData, ListTextsFromTheComposition)
{
    struct Case {
        int ticks, beats;
        const char* text;
    };
    // The denominator follows from ticks per beat: 240 gives 4, 60 gives 16, 120 gives 8, 480
    // gives 2 and 960 gives 1. A value outside these, such as 100, gives "---".
    for (const Case& c : {Case{240, 3, "3/4"}, Case{60, 7, "7/16"}, Case{120, 6, "6/8"}, Case{480, 2, "2/2"},
                          Case{960, 1, "1/1"}, Case{100, 3, "---"}})
        EXPECT_EQ(TimeSigText(c.ticks, c.beats), QLatin1String(c.text)) << c.ticks;
    struct Key {
        int k;
        const char* text;
    };
    // Keys 0 to 7 name major keys and 8 to 15 minor keys; any value outside 0 to 15 gives "None".
    for (const Key& k : {Key{0, "C Maj"}, Key{2, "D Maj"}, Key{7, "C# Maj"}, Key{8, "A min"}, Key{9, "E min"},
                         Key{15, "A# min"}, Key{-1, "None"}, Key{16, "None"}})
        EXPECT_EQ(KeySigText(k.k), QLatin1String(k.text)) << k.k;
}

TEST_F(ProgressionWindow, SavingStoresBeforeTheWindowShowsAndNamesTheRecordAfterTheTrack)
{
    Chords = {chord(0, 960, ChordID("maj"), 0, "C maj")};
    int shownWithRecords = -1;
    Sink.Script = [&](QDialog* dialog) {
        auto* form = dynamic_cast<TADOProgForm*>(dialog);
        ASSERT_NE(form, nullptr);
        // The window opens with one record already stored, so the save writes its row before the
        // window shows.
        shownWithRecords = form->RecordCount();
        // The name right-aligned, Length, Time Sig and Key Sig centred, the
        // other titles as the list shows them.
        EXPECT_EQ(form->Model()->index(0, 1).data(Qt::TextAlignmentRole).toInt(),
                  int(Qt::AlignRight | Qt::AlignVCenter));
        for (int column = 2; column <= 4; ++column)
            EXPECT_EQ(form->Model()->index(0, column).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter))
                << column;
        EXPECT_EQ(form->Model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Time Sig"));
        // isVisibleTo checks the Cancel button against the form itself, because the script never
        // shows the window.
        EXPECT_FALSE(form->CancelButton()->isVisibleTo(form));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Korvane Progressions Repository"));
        // Closing without OK still keeps the stored row and returns its id, unlike a preset save.
        dialog->close();
    };
    // The record is named after the track, "Chords 1"; the string passed in is not used.
    const int id = Db().SaveProgression(&Factory, &Track, &Chords, QStringLiteral("not read"));
    EXPECT_GT(id, 0);
    EXPECT_EQ(shownWithRecords, 1);
    EXPECT_EQ(Column("ID", QStringLiteral("Chords 1")).toInt(), id);
    EXPECT_EQ(Column("TimeSig", QStringLiteral("Chords 1")).toString(), QStringLiteral("3/4"));
    EXPECT_EQ(Column("KeySig", QStringLiteral("Chords 1")).toString(), QStringLiteral("D Maj"));
    EXPECT_EQ(Column("Length", QStringLiteral("Chords 1")).toInt(), 12);
    EXPECT_EQ(Column("Data", QStringLiteral("Chords 1")).toByteArray(), WriteProgressionBlob(Chords));
}

TEST_F(ProgressionWindow, EditOverwritesTheSelectedRecordAndKeepsItsName)
{
    Store(QStringLiteral("Old"), Hex("F4 01 00 00  00 00 00 00"));
    // The key -3 and 100 ticks per beat are out of range, so the edited row must show "None" and
    // "---".
    Root.Attributes["KeySignature"] = -3;
    Root.Attributes["TicksPerBeat"] = 100;
    Chords = {chord(0, 960, 1, 5, "F")};
    Sink.Script = [&](QDialog* dialog) {
        auto* form = static_cast<TADOProgForm*>(dialog);
        dialog->show();
        ClickName(*form, QStringLiteral("Old"));
        QTest::mouseClick(form->NavigatorButton(TRepositoryForm::nbEdit), Qt::LeftButton);
        // The navigator's Edit overwrites the selected "Old" with the current composition and
        // chords while it keeps the name. The save's own new row remains too, which makes two
        // rows.
        dialog->accept();
    };
    Db().SaveProgression(&Factory, &Track, &Chords, QString());
    EXPECT_EQ(Column("KeySig", QStringLiteral("Old")).toString(), QStringLiteral("None"));
    EXPECT_EQ(Column("TimeSig", QStringLiteral("Old")).toString(), QStringLiteral("---"));
    EXPECT_EQ(Column("Length", QStringLiteral("Old")).toInt(), 12);
    EXPECT_EQ(Column("Data", QStringLiteral("Old")).toByteArray(), WriteProgressionBlob(Chords));
    EXPECT_EQ(Scalar(dfCmpData, QStringLiteral("SELECT count(*) FROM tblProgressions")).toInt(), 2);
}

TEST_F(ProgressionWindow, LoadingAppendsTheChosenProgression)
{
    TChordEventList stored{chord(0, 960, 3, 0, "I"), chord(960, 960, 4, 7, "V")};
    Store(QStringLiteral("Cadence"), WriteProgressionBlob(stored));
    // The chords can be freed here because their blob is already written.
    freeAll(stored);
    Store(QStringLiteral("Blank"), Hex("F4 01 00 00  00 00 00 00"));
    bool readOnly = false;
    Sink.Script = [&](QDialog* dialog) {
        auto* form = static_cast<TADOProgForm*>(dialog);
        dialog->show();
        // The load's window must disable all three writing buttons.
        readOnly = !form->NavigatorButton(TRepositoryForm::nbInsert)->isEnabled() &&
                   !form->NavigatorButton(TRepositoryForm::nbEdit)->isEnabled() &&
                   !form->NavigatorButton(TRepositoryForm::nbDelete)->isEnabled();
        ClickName(*form, QStringLiteral("Cadence"));
        QTest::mouseClick(form->OKButton(), Qt::LeftButton);
    };
    Chords = {chord(0, 480, 1, 0, "before")};
    QString name;
    const int id = Db().LoadProgression(&Factory, name, &Chords);
    EXPECT_EQ(id, Column("ID", QStringLiteral("Cadence")).toInt());
    EXPECT_EQ(name, QStringLiteral("Cadence"));
    EXPECT_TRUE(readOnly);
    // Each chord reads as time, duration, chord id, scale id, scale root, chord root, alt bass and
    // name. The stored chords follow the one already in the list.
    EXPECT_EQ(ChordsText(Chords), QStringLiteral("0,480,1,-1,-1,0,-1,before;0,960,3,-1,-1,0,-1,I;"
                                                 "960,960,4,-1,-1,7,-1,V"));
}

TEST_F(ProgressionWindow, NothingIsTakenOnCancelOnDamageOrFromAnEmptyTable)
{
    QString name = QStringLiteral("kept");
    // An empty table gives one message and one beep, shows no window and returns 0.
    EXPECT_EQ(Db().LoadProgression(&Factory, name, &Chords), 0);
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("NO saved CHORD PROGRESSIONS exist.")});
    EXPECT_EQ(Sink.Beeps, 1);
    EXPECT_TRUE(Sink.Dialogs.isEmpty());

    Store(QStringLiteral("Broken"), Hex("F4 01 00 00  05 00 00 00"));
    Chords = {chord(0, 480, 1, 0, "before")};
    Sink.Messages.clear();
    Sink.Script = [](QDialog* dialog) { dialog->reject(); };
    // Reject returns 0 and shows no message.
    EXPECT_EQ(Db().LoadProgression(&Factory, name, &Chords), 0);
    Sink.Script = [](QDialog* dialog) { dialog->accept(); };
    // OK on a damaged record returns 0, appends nothing, keeps the name, and shows exactly one
    // message naming the record in quotes.
    EXPECT_EQ(Db().LoadProgression(&Factory, name, &Chords), 0);
    EXPECT_EQ(Chords.size(), 1u);
    EXPECT_EQ(name, QStringLiteral("kept"));
    ASSERT_EQ(Sink.Messages.size(), 1);
    EXPECT_TRUE(Sink.Messages[0].contains(QStringLiteral("\"Broken\""))) << qPrintable(Sink.Messages[0]);
}

class ProgressionAudition : public ProgressionWindow {
protected:
    // Builds a loading window directly with a test clock in place of real time, makes it
    // read-only, opens its table and shows it. Clearing the calls afterwards leaves only what the
    // audition does. Clock points into the form and is valid only while the form lives.
    std::unique_ptr<TADOProgForm> OpenLoading()
    {
        auto form = std::make_unique<TADOProgForm>(nullptr, &Factory);
        auto clock = std::make_unique<TestClock>();
        Clock = clock.get();
        form->SetAuditionClock(std::move(clock));
        form->SetReadOnly(true);
        form->Prepare();
        form->OpenTable();
        form->show();
        Controller.Calls.clear();
        return form;
    }

    // The notes sent, as "+48 +52 -48": on and off, in order.
    QString Sent()
    {
        QStringList out;
        for (const MidiEvent& e : Controller.Sent) {
            // Every event must carry the same Data2 and Time values.
            EXPECT_EQ(e.Data2, 120);
            EXPECT_EQ(e.Time, 0xFFFFFFFFu);
            // 0x90 and 0x80 are the MIDI note-on and note-off statuses.
            out << QStringLiteral("%1%2").arg(e.Status == 0x90 ? "+" : e.Status == 0x80 ? "-" : "?").arg(e.Data1);
        }
        // Cleared, so each call returns only the events sent since the previous call.
        Controller.Sent.clear();
        return out.join(QLatin1Char(' '));
    }

    TestClock* Clock = nullptr;
};

TEST_F(ProgressionAudition, ChordsSoundOneAfterAnotherEvery800msAndLoop)
{
    const int maj = ChordID("maj");
    // The chords' times and durations, including 9999 and 1, do not change the fixed 800 ms step.
    TChordEventList stored{chord(0, 960, maj, 0, "C"), chord(960, 9999, maj, 5, "F"), chord(0, 1, maj, 7, "G")};
    Store(QStringLiteral("Three"), WriteProgressionBlob(stored));
    freeAll(stored);
    auto form = OpenLoading();
    EXPECT_TRUE(form->AuditionButton()->isEnabled());
    QTest::mousePress(form->AuditionButton(), Qt::LeftButton);
    EXPECT_EQ(Sent(), QString());  // the first chord sounds 800 ms after the press
    Clock->Advance(800);
    // A chord with root r sounds 48+r, 52+r and 55+r, so C (root 0) gives 48 52 55, F (root 5)
    // gives 53 57 60, and G (root 7) gives 55 59 62.
    EXPECT_EQ(Sent(), QStringLiteral("+48 +52 +55"));
    Clock->Advance(800);
    // Each step turns the previous chord off before it turns the next on.
    EXPECT_EQ(Sent(), QStringLiteral("-48 -52 -55 +53 +57 +60"));
    Clock->Advance(800);
    EXPECT_EQ(Sent(), QStringLiteral("-53 -57 -60 +55 +59 +62"));
    Clock->Advance(800);
    // After the last chord the audition loops back to the first.
    EXPECT_EQ(Sent(), QStringLiteral("-55 -59 -62 +48 +52 +55"));
    QTest::mouseRelease(form->AuditionButton(), Qt::LeftButton);
    // Releasing the button silences the sounding chord, calls Stop and stops the clock.
    EXPECT_EQ(Sent(), QStringLiteral("-48 -52 -55"));
    EXPECT_EQ(Controller.Calls.last(), QStringLiteral("Stop"));
    EXPECT_FALSE(Clock->IsActive());
}

TEST_F(ProgressionAudition, AChordlessRecordSoundsNothingAndClosingSilences)
{
    Store(QStringLiteral("A"), Hex("F4 01 00 00  00 00 00 00"));
    TChordEventList stored{chord(0, 960, ChordID("maj"), 0, "C")};
    Store(QStringLiteral("B"), WriteProgressionBlob(stored));
    freeAll(stored);
    auto form = OpenLoading();
    QTest::mousePress(form->AuditionButton(), Qt::LeftButton);
    // The first record, "A", has no chords, so nothing sounds even after three steps.
    Clock->Advance(2400);
    EXPECT_EQ(Sent(), QString());
    QTest::mouseRelease(form->AuditionButton(), Qt::LeftButton);

    ClickName(*form, QStringLiteral("B"));
    QTest::mousePress(form->AuditionButton(), Qt::LeftButton);
    Clock->Advance(800);
    EXPECT_EQ(Sent(), QStringLiteral("+48 +52 +55"));
    // Closing the window while the button is still held sends the note-offs and stops the clock.
    form->close();  // the button still held
    EXPECT_EQ(Sent(), QStringLiteral("-48 -52 -55"));
    EXPECT_FALSE(Clock->IsActive());
}

TEST_F(ProgressionAudition, WithoutAnOutputEachPressAsksOnceAndNothingSounds)
{
    TChordEventList stored{chord(0, 960, ChordID("maj"), 0, "C")};
    Store(QStringLiteral("B"), WriteProgressionBlob(stored));
    freeAll(stored);
    auto form = OpenLoading();
    Controller.OutputReady = false;
    Controller.Calls.clear();
    for (int press = 1; press <= 2; ++press) {
        QTest::mousePress(form->AuditionButton(), Qt::LeftButton);
        EXPECT_FALSE(Clock->IsActive());
        Clock->Advance(1600);
        QTest::mouseRelease(form->AuditionButton(), Qt::LeftButton);
    }
    // Each press checks the output exactly once, starts no clock and sends no notes.
    EXPECT_EQ(Controller.Calls.count(QStringLiteral("CheckOutput")), 2);
    EXPECT_EQ(Sent(), QString());
}

// The Audition button pressed with no output chosen yet asks (the
// message, then the devices window) while the user lets go of the mouse,
// or only after answering by the keyboard: the button is up again, nothing
// sounds, the clock stays off and no release asks again.
TEST_F(ProgressionAudition, APressThatAsksForTheOutputLeavesNothingStuck)
{
    TChordEventList stored{chord(0, 960, ChordID("maj"), 0, "C")};
    Store(QStringLiteral("B"), WriteProgressionBlob(stored));
    freeAll(stored);
    for (const bool letGoWhileAsked : {true, false}) {
        SCOPED_TRACE(letGoWhileAsked ? "let go while asked" : "let go after");
        OutputQuestion user;
        // The form is built with the controller of this iteration's user.
        Factory.AudioController = user.IO();
        auto form = OpenLoading();
        QPushButton* button = form->AuditionButton();
        ASSERT_TRUE(button->isEnabled());
        user.Press(button, letGoWhileAsked);
        EXPECT_EQ(user.Messages.size(), 1);
        EXPECT_FALSE(button->isDown());
        EXPECT_FALSE(Clock->IsActive());
        user.LetGo();
        Clock->Advance(1600);
        EXPECT_FALSE(button->isDown());
        EXPECT_EQ(user.Messages.size(), 1);
        EXPECT_TRUE(user.Notes().empty());
        // The form is destroyed while user, whose controller it holds, still lives; the fixture's
        // controller is then restored for the next iteration.
        form.reset();
        Factory.AudioController = &Controller;
    }
}

TEST_F(ProgressionAudition, WithoutAControllerTheButtonIsDisabled)
{
    Factory.AudioController = nullptr;
    auto form = OpenLoading();
    // Without a controller the button is disabled, but it keeps its tooltip.
    EXPECT_FALSE(form->AuditionButton()->isEnabled());
    EXPECT_EQ(form->AuditionButton()->toolTip(), QStringLiteral("Click and hold to preview pattern"));
}

}  // namespace
