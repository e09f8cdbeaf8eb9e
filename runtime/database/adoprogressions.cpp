/*
 * Runs the chord progression repository window. Save encodes the chords into Encoded, stores them
 * as a new record with the composition's column values, and then shows the window. Load opens the
 * window read-only and decodes the chosen record into the caller's list. Holding the Audition
 * button fetches the current record into AuditionChords, and each clock tick turns off the
 * sounding pitches and turns on the next chord's pitches. Track and Encoded are set only while
 * Save runs, so Insert and Edit do nothing in a Load window. Sounding tells the destructor and
 * done whether notes must be silenced first.
 */
#include "adoprogressions.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QVariant>

#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "chordevent.h"
#include "dbconnect.h"
#include "kvmessages.h"
#include "midirecords.h"

namespace {

// The texts the user sees, in one place.
const char* const OkText = "Ok";
const char* const AuditionText = "Audition";
const char* const AuditionHint = "Click and hold to preview pattern";
const char* const NoProgressionsText = "NO saved CHORD PROGRESSIONS exist.";

// The "Data" column and the four names in the first list are the columns that InsertProgression
// and EditClicked write.
const TRepositoryKind ProgressionKind = {
    "Korvane Progressions Repository",
    dfCmpData,
    "tblProgressions",
    "Data",
    "progression",
    {QStringLiteral("Name"), QStringLiteral("Length"), QStringLiteral("TimeSig"), QStringLiteral("KeySig")},
    {140, 50, 60, 60},
    360,
    320,
    true,
    nullptr,
    {QStringLiteral("Name"), QStringLiteral("Length"), QStringLiteral("Time Sig"), QStringLiteral("Key Sig")},
    1,
    true,
};

// Each chord of an audition lasts one clock interval.
const int AuditionMs = 800;
// Added to each chord pitch to give the MIDI note: pitch 5 gives note 53, while pitch -50 gives
// -2, which sendAll skips.
const int AuditionBase = 48;
const int AuditionVelocity = 120;

}  // namespace

TADOProgForm::TADOProgForm(QWidget* owner, TAbstrFactory* factory)
    : TRepositoryForm(ProgressionKind, owner), Factory(factory)
{
    OKButton()->setText(QString::fromLatin1(OkText));
    PreviewBtn = new QPushButton(QString::fromLatin1(AuditionText), this);
    PreviewBtn->setToolTip(QString::fromLatin1(AuditionHint));
    PreviewBtn->setStatusTip(QString::fromLatin1(AuditionHint));
    // Keeps Enter from pressing Audition when the button has focus.
    PreviewBtn->setAutoDefault(false);
    // Prepare enables it only when the factory supplies an audio controller.
    PreviewBtn->setEnabled(false);
    // Beside OK in the button strip.
    if (auto* strip = qobject_cast<QHBoxLayout*>(OKButton()->parentWidget()->layout()))
        strip->insertWidget(1, PreviewBtn);
    // Pressing starts the audition and releasing ends it, so it sounds only while held.
    connect(PreviewBtn, &QPushButton::pressed, this, [this] { auditionDown(); });
    connect(PreviewBtn, &QPushButton::released, this, [this] { auditionUp(); });
    // Installed through SetAuditionClock so that its Tick is wired to auditionTick.
    SetAuditionClock(std::make_unique<TTimerAuditionClock>());
}

TADOProgForm::~TADOProgForm()
{
    // Sounding notes get their note-offs before the chords are freed.
    if (Sounding)
        auditionUp();
    freeAuditionChords();
}

void TADOProgForm::SetAuditionClock(std::unique_ptr<TAuditionClock> clock)
{
    // The old clock is stopped before the move destroys it.
    if (Clock)
        Clock->Stop();
    Clock = std::move(clock);
    // Tick captures this, which is sound only because the form owns the clock.
    Clock->Tick = [this] { auditionTick(); };
}

void TADOProgForm::Prepare()
{
    // Falls back to the repository's own connection when the factory gives none.
    Connection = Factory ? Factory->GetDataDBConnection() : nullptr;
    if (!Connection)
        Connection = RepositoryConnection();
    Controller = Factory ? Factory->GetAudioController() : nullptr;
    if (Controller)
        Controller->Stop();
    PreviewBtn->setEnabled(Controller != nullptr);
}

void TADOProgForm::readComposition()
{
    TAbstrMusicObject* object = Track ? Track->GetOwner() : nullptr;
    MeasureCount = CompositionAttribute(object, "Measures");
    // The leading :: calls the free functions, which the members of the same name would otherwise
    // hide.
    TimeSigText = ::TimeSigText(CompositionAttribute(object, "TicksPerBeat"),
                                CompositionAttribute(object, "BeatsPerMeasure"));
    KeySigText = ::KeySigText(CompositionAttribute(object, "KeySignature"));
}

int TADOProgForm::InsertProgression()
{
    // No track in a Load window, so Insert stores nothing there.
    if (!Track)
        return 0;
    readComposition();
    const int id = InsertValues({{"Name", RecordName},
                                 {"KeySig", KeySigText},
                                 {"TimeSig", TimeSigText},
                                 {"Length", MeasureCount},
                                 {"Data", Encoded}});
    // Refreshes the list with the new record selected.
    if (id != 0)
        Refresh(id);
    return id;
}

int TADOProgForm::Save(TAbstrParameters* track, const TChordEventList& chords)
{
    // Track and Encoded stay set while the window is modal, so Insert and Edit can store further
    // copies.
    Track = track;
    TAbstrMusicObject* owner = track ? track->GetOwner() : nullptr;
    RecordName = owner ? owner->GetName() : QString();
    Encoded = WriteProgressionBlob(chords);
    // Only OK is offered, and the stored ID is returned whichever way the window closes.
    CancelButton()->hide();
    Prepare();
    int id = 0;
    if (OpenTable())
        id = InsertProgression();
    // The window appears only once a record was stored.
    if (id != 0)
        kvExecModal(this);
    Encoded.clear();
    Track = nullptr;
    return id;
}

int TADOProgForm::Load(QString& name, TChordEventList& chords)
{
    SetReadOnly(true);
    Prepare();
    if (!OpenTable())
        return 0;
    const int id = ChooseRecord(NoProgressionsText);
    if (id == 0)
        return 0;
    QByteArray blob;
    // A Failed fetch returns 0 without a report. An oversized or undecodable blob is reported as
    // damaged.
    const TFetch fetch = FetchBlob(id, LargestProgressionBlob, blob);
    if (fetch == TFetch::Failed)
        return 0;
    if (fetch == TFetch::TooLarge || ReadProgressionBlob(blob, chords) == TBlobRead::Damaged) {
        ReportDamaged(id, QStringLiteral("nothing was loaded"));
        return 0;
    }
    name = CurrentName();
    return id;
}

void TADOProgForm::InsertClicked() { InsertProgression(); }

void TADOProgForm::EditClicked()
{
    if (!Track)
        return;
    readComposition();
    if (UpdateValues(CurrentID(), {{"KeySig", KeySigText},
                                   {"TimeSig", TimeSigText},
                                   {"Length", MeasureCount},
                                   {"Data", Encoded}}))
        Refresh();
}

void TADOProgForm::freeAuditionChords()
{
    // AuditionChords owns its events, so each is freed before the list is emptied.
    for (TCEChordEvent* chord : AuditionChords)
        kvFreeEvent(chord);
    AuditionChords.clear();
}

void TADOProgForm::sendAll(uint8_t status)
{
    if (!Controller)
        return;
    for (int16_t p : SoundingPitches) {
        const int note = p + AuditionBase;
        // Pitches whose note falls outside 0..127 are skipped, not clamped.
        if (note < 0 || note > 127)
            continue;  // no MIDI number carries it
        MidiEvent event;
        event.Time = 0xFFFFFFFFu;  // now
        event.Status = status;
        event.Data1 = uint8_t(note);
        // Note-offs carry the same velocity as note-ons.
        event.Data2 = AuditionVelocity;
        Controller->SendEvents(&event, 1, true);
    }
}

void TADOProgForm::auditionDown()
{
    // -1 makes the first tick's increment select chord 0.
    AuditionIndex = -1;
    freeAuditionChords();
    const int id = CurrentID();
    QByteArray blob;
    // Without a current record nothing is fetched. If no chords are read, the clock still runs and
    // each tick sends only note-offs.
    const TFetch fetch = id != 0 ? FetchBlob(id, LargestProgressionBlob, blob) : TFetch::Failed;
    if (fetch == TFetch::TooLarge ||
        (fetch == TFetch::Fetched && ReadProgressionBlob(blob, AuditionChords) == TBlobRead::Damaged))
        ReportDamaged(id, QStringLiteral("it sounds no chord"));
    // When the output is not ready, Sounding stays false and no clock starts.
    if (!Output.Ready(Controller, TKVOutputCheck::askAgain))
        return;
    Sounding = true;
    // The first chord sounds one tick (800 ms) after the press, not at once.
    Clock->Start(AuditionMs);
}

void TADOProgForm::auditionTick()
{
    // Turns off the previous chord first. With three chords the index runs 0, 1, 2, 0.
    sendAll(0x80);
    if (++AuditionIndex >= int(AuditionChords.size()))
        AuditionIndex = 0;
    if (AuditionChords.empty())
        return;
    const TCEChordEvent* chord = AuditionChords[size_t(AuditionIndex)];
    if (Connection)
        Connection->GetChordPitches(chord->ChordID, chord->ChordRoot, SoundingPitches);
    sendAll(0x90);
}

void TADOProgForm::auditionUp()
{
    AuditionIndex = 0;
    Clock->Stop();
    // Note-offs are sent only if an audition had started.
    if (Sounding)
        sendAll(0x80);
    Sounding = false;
    if (Controller)
        Controller->Stop();
}

void TADOProgForm::done(int result)
{
    // Closing during an audition silences it first.
    if (Sounding)
        auditionUp();
    // Chords are freed on every close, whether or not an audition ran.
    freeAuditionChords();
    TRepositoryForm::done(result);
}
