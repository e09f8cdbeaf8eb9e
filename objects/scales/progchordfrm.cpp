// The scale event editor: see progchordfrm.h.
#include "progchordfrm.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "abstrdbconnect.h"
#include "chordparms.h"
#include "kvmessages.h"

namespace kvscales {

namespace {

const char* const kCaption = "Scale";

// The form's own two-character root names.
const QStringList& rootNames()
{
    // Twelve names in semitone order from C, each two characters wide, so a natural root is padded
    // with a space. Edit indexes this list by the event's ScaleRoot.
    static const QStringList names = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
    return names;
}

}  // namespace

TProgChordForm::TProgChordForm(const kvchords::TChordParms* track, QWidget* parent)
    : QDialog(parent), Track(track)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* layout = new QVBoxLayout(this);
    ScaleRoot = new kvchords::TNoteRadioGroup(QStringLiteral("Scale Root"), rootNames(), 6, this);
    ScaleList = new kvchords::TTypeListBox(this);
    Flat_Sharp = new QPushButton(QStringLiteral("Flats"), this);
    layout->addWidget(ScaleRoot);
    layout->addWidget(ScaleList, 1);
    layout->addWidget(Flat_Sharp, 0, Qt::AlignLeft);
    kvchords::AddOkCancel(this, OkayButton, CancelButton);

    // The form starts on root C until Edit sets the event's root.
    ScaleRoot->SetItemIndex(0);
    connect(ScaleRoot, &kvchords::TNoteRadioGroup::Clicked, this, &TProgChordForm::ScaleRootClick);
    connect(ScaleList, &kvchords::TTypeListBox::ItemClicked, this, &TProgChordForm::ScaleListClick);
    // A double click on a scale confirms the form, just as OK does.
    connect(ScaleList, &kvchords::TTypeListBox::ItemDoubleClicked, this, &QDialog::accept);

    // Without a database the list stays empty, and every Edit then returns false.
    if (TAbstrDBConnect* db = kvchords::EditorDatabase())
        db->FillScaleList(ScaleList);
    kvchords::PlaceEditor(this, 420, 360);
}

bool TProgChordForm::Edit(TCEChordEvent*& event)
{
    if (!event)
        return false;
    Event = event;
    // A zero or negative duration is replaced by the default before the form is shown, even if the
    // edit is then cancelled.
    if (Event->Duration <= 0)
        Event->Duration = kvchords::kDefaultEventDuration;
    ScaleRoot->SetItemIndex(Event->ScaleRoot);
    ScaleList->SelectID(Event->ScaleID);
    // With an empty list the edit ends before the form is shown, though the duration may already
    // have changed.
    if (ScaleList->count() == 0)
        return false;
    // A stored scale the list lacks leaves no selection, so the first item is shown.
    if (ScaleList->ItemIndex() < 0)
        ScaleList->SetItemIndex(0);
    const int shownRoot = Event->ScaleRoot;
    const int shownScale = ScaleList->SelectedID();
    if (kvExecModal(this) != QDialog::Accepted)
        return false;

    // A stored scale confirmed as it was keeps its stored name; a new
    // event, or one whose scale the list lacks, takes the scale shown.
    if (Event->ScaleRoot == shownRoot && ScaleList->SelectedID() == shownScale && Event->ScaleID == shownScale) {
        event = Event;
        return true;
    }
    // Root index 2 gives "D " plus a space plus the selected scale's name, that is "D" followed by
    // two spaces and the name.
    const QString text = ScaleRoot->ItemText(Event->ScaleRoot) + QLatin1Char(' ') + ScaleList->SelectedName();
    Event->ScaleID = ScaleList->SelectedID();
    if (Event->Duration < 0)
        Event->Duration = kvchords::kDefaultEventDuration;
    // Renaming may replace the event, so the caller's pointer is set from Event afterwards.
    kvRenameChordEvent(Event, text);
    event = Event;
    return true;
}

void TProgChordForm::ScaleRootClick(int index)
{
    // A root click goes to the shared chord-control handler with the event and the scale list.
    kvchords::ScaleRootChosen(Event, ScaleList, index);
}

void TProgChordForm::ScaleListClick()
{
    // A scale click goes to the shared chord-control handler with the root group.
    kvchords::ScaleChosen(ScaleRoot);
}

}  // namespace kvscales
