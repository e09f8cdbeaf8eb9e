// The chord event editor: see progchordfrm.h.
#include "progchordfrm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "abstrdbconnect.h"
#include "chordparms.h"
#include "kvmessages.h"

namespace kvchords {

namespace {

// These are the caption and the two texts of the flat/sharp button. The button's text also records
// which spelling the note groups show, so Flat_SharpClick and Edit compare against these same
// strings.
const char* const kCaption = "Progression Chord";
const char* const kFlats = "Flats";
const char* const kSharps = "Sharps";

// The plain root names of a fresh form.
const QStringList& chordRootNames()
{
    // These are the sharp spellings of the twelve pitch classes from C, so an item index is a
    // pitch class: 0 is C and 7 is G.
    static const QStringList names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

}  // namespace

// Only the widgets and wiring are built here. No event is attached until Edit, so the click
// handlers check Event for null. Without an editor database, both type lists stay empty, and Edit
// returns false without showing the form.
TProgChordForm::TProgChordForm(const TChordParms* track, QWidget* parent) : QDialog(parent), Track(track)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* layout = new QVBoxLayout(this);
    ChordRoot = new TNoteRadioGroup(QStringLiteral("Chord Root"), chordRootNames(), 12, this);
    ChordList = new TTypeListBox(this);
    AltBass = new TNoteRadioGroup(QStringLiteral("Alt Bass"), chordRootNames(), 12, this);
    ClearAltBass = new QPushButton(QStringLiteral("Reset"), this);
    ClearAltBass->setToolTip(QStringLiteral("Remove Alt Bass"));
    ScaleRoot = new TNoteRadioGroup(QStringLiteral("Scale Root"), chordRootNames(), 12, this);
    ScaleList = new TTypeListBox(this);
    ClearScale = new QPushButton(QStringLiteral("Clear"), this);
    ClearScale->setToolTip(QStringLiteral("Remove Scale"));
    Flat_Sharp = new QPushButton(QString::fromLatin1(kFlats), this);

    layout->addWidget(ChordRoot);
    layout->addWidget(ChordList, 1);
    auto* bassRow = new QHBoxLayout;
    bassRow->addWidget(AltBass, 1);
    bassRow->addWidget(ClearAltBass);
    layout->addLayout(bassRow);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(ScaleRoot, 1);
    scaleRow->addWidget(ClearScale);
    layout->addLayout(scaleRow);
    layout->addWidget(ScaleList, 1);
    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(Flat_Sharp);
    switchRow->addStretch(1);
    layout->addLayout(switchRow);
    AddOkCancel(this, OkayButton, CancelButton);

    ChordRoot->SetItemIndex(0);
    connect(ChordRoot, &TNoteRadioGroup::Clicked, this, &TProgChordForm::ChordRootClick);
    connect(AltBass, &TNoteRadioGroup::Clicked, this, &TProgChordForm::AltBassClick);
    connect(ScaleRoot, &TNoteRadioGroup::Clicked, this, &TProgChordForm::ScaleRootClick);
    connect(ClearAltBass, &QPushButton::clicked, this, &TProgChordForm::ClearAltBassClick);
    connect(ScaleList, &TTypeListBox::ItemClicked, this, &TProgChordForm::ScaleListClick);
    connect(ClearScale, &QPushButton::clicked, this, &TProgChordForm::ClearScaleClick);
    connect(Flat_Sharp, &QPushButton::clicked, this, &TProgChordForm::Flat_SharpClick);
    // A double click on a chord type confirms the form, just as OK does.
    connect(ChordList, &TTypeListBox::ItemDoubleClicked, this, &QDialog::accept);

    if (TAbstrDBConnect* db = EditorDatabase()) {
        db->FillChordList(ChordList);
        db->FillScaleList(ScaleList);
    }
    PlaceEditor(this, 560, 480);
}

bool TProgChordForm::Edit(TCEChordEvent*& event)
{
    if (!event)
        return false;
    // The click handlers below write straight into this event while the form is open.
    Event = event;
    if (Event->Duration <= 0)
        Event->Duration = kDefaultEventDuration;
    ChordRoot->SetItemIndex(Event->ChordRoot);
    ScaleRoot->SetItemIndex(Event->ScaleRoot);
    AltBass->SetItemIndex(Event->AltBass);
    ChordList->SelectID(Event->ChordID);
    ScaleList->SelectID(Event->ScaleID);
    const QString name = Event->Name();
    // Matches the spelling to the event's current name. A 'b' anywhere in the name switches the
    // groups to flats, and a '#' switches them to sharps, each only while the button shows that
    // the other spelling is in use.
    if (name.contains(QLatin1Char('b')) && Flat_Sharp->text() == QLatin1String(kFlats))
        Flat_SharpClick();
    else if (name.contains(QLatin1Char('#')) && Flat_Sharp->text() == QLatin1String(kSharps))
        Flat_SharpClick();
    // With no chord types to choose, there is nothing to edit, and the form is never shown.
    if (ChordList->count() == 0)
        return false;
    if (ChordList->ItemIndex() < 0)
        ChordList->SetItemIndex(0);
    if (kvExecModal(this) != QDialog::Accepted)
        return false;

    // The name is rebuilt from the shown texts. With the plain names, root 0, a chord type named
    // m7 and alt bass 7 give Cm7/G. An alt bass of -1, as ClearAltBassClick sets, adds no slash.
    QString text = ChordRoot->ItemText(Event->ChordRoot) + ChordList->SelectedName();
    Event->ChordID = ChordList->SelectedID();
    if (Event->AltBass >= 0)
        text += QLatin1Char('/') + AltBass->ItemText(Event->AltBass);
    Event->ScaleID = ScaleList->SelectedID();
    if (Event->Duration < 0)
        Event->Duration = kDefaultEventDuration;
    // The caller's pointer takes Event as the rename left it, so it may now point to a renamed
    // copy.
    kvRenameChordEvent(Event, text);
    event = Event;
    return true;
}

void TProgChordForm::ChordRootClick(int index)
{
    if (Event)
        Event->ChordRoot = int16_t(index);
}

void TProgChordForm::AltBassClick(int index)
{
    if (Event)
        Event->AltBass = int16_t(index);
}

void TProgChordForm::ScaleRootClick(int index)
{
    ScaleRootChosen(Event, ScaleList, index);
}

void TProgChordForm::ClearAltBassClick()
{
    if (Event)
        Event->AltBass = -1;
    // An index of -1 leaves no note chosen in the group, and Edit then adds no bass to the name.
    AltBass->SetItemIndex(-1);
}

void TProgChordForm::ScaleListClick()
{
    ScaleChosen(ScaleRoot);
}

// The event's ScaleRoot stays; OK then stores no scale.
void TProgChordForm::ClearScaleClick()
{
    // The event's root is read before the groups are cleared and written back after, so the event
    // keeps its root whatever clearing the radio group sets.
    const int16_t keptRoot = Event ? Event->ScaleRoot : int16_t(-1);
    ScaleRoot->SetItemIndex(-1);
    ScaleList->SetItemIndex(-1);
    if (Event)
        Event->ScaleRoot = keptRoot;
}

void TProgChordForm::Flat_SharpClick()
{
    // The button names the spelling a click switches to: it reads "Flats" while sharp names are
    // shown. All three note groups take the same list.
    const bool toFlats = Flat_Sharp->text() == QLatin1String(kFlats);
    Flat_Sharp->setText(QString::fromLatin1(toFlats ? kSharps : kFlats));
    const QStringList& names = toFlats ? NoteNamesFlat() : NoteNamesSharp();
    ChordRoot->SetItems(names);
    ScaleRoot->SetItems(names);
    AltBass->SetItems(names);
}

}  // namespace kvchords
