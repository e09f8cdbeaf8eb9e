// The chord event editor: see progchordfrm.h.
#include "progchordfrm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "chordparms.h"
#include "kvmessages.h"

namespace kvchords {

namespace {

const char* const kCaption = "Progression Chord";
const char* const kFlats = "Flats";
const char* const kSharps = "Sharps";

}  // namespace

const QStringList& ChordRootNames()
{
    static const QStringList names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

void AddOkCancel(QDialog* form, QToolButton*& ok, QToolButton*& cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QToolButton(form);
    ok->setText(QStringLiteral("Ok"));
    ok->setIcon(form->style()->standardIcon(QStyle::SP_DialogOkButton));
    ok->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cancel = new QToolButton(form);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setIcon(form->style()->standardIcon(QStyle::SP_DialogCancelButton));
    cancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->addWidget(ok);
    row->addWidget(cancel);
    static_cast<QVBoxLayout*>(form->layout())->addLayout(row);
    QObject::connect(ok, &QToolButton::clicked, form, &QDialog::accept);
    QObject::connect(cancel, &QToolButton::clicked, form, &QDialog::reject);
}

TProgChordForm::TProgChordForm(const TChordParms* track, QWidget* parent) : QDialog(parent), Track(track)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* layout = new QVBoxLayout(this);
    ChordRoot = new TNoteRadioGroup(QStringLiteral("Chord Root"), ChordRootNames(), 12, this);
    ChordList = new TTypeListBox(this);
    AltBass = new TNoteRadioGroup(QStringLiteral("Alt Bass"), ChordRootNames(), 12, this);
    ClearAltBass = new QPushButton(QStringLiteral("Reset"), this);
    ClearAltBass->setToolTip(QStringLiteral("Remove Alt Bass"));
    ScaleRoot = new TNoteRadioGroup(QStringLiteral("Scale Root"), ChordRootNames(), 12, this);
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
    connect(ChordList, &TTypeListBox::ItemDoubleClicked, this, &QDialog::accept);

    if (TAbstrDBConnect* db = TKVParameters::d_factory ? TKVParameters::d_factory->GetDataDBConnection() : nullptr) {
        db->FillChordList(ChordList);
        db->FillScaleList(ScaleList);
    }
    resize(560, 480);
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TProgChordForm::Edit(TCEChordEvent*& event)
{
    if (!event)
        return false;
    Event = event;
    if (Event->Duration <= 0)
        Event->Duration = kDefaultEventDuration;
    ChordRoot->SetItemIndex(Event->ChordRoot);
    ScaleRoot->SetItemIndex(Event->ScaleRoot);
    AltBass->SetItemIndex(Event->AltBass);
    ChordList->SelectID(Event->ChordID);
    ScaleList->SelectID(Event->ScaleID);
    const QString name = Event->Name();
    if (name.contains(QLatin1Char('b')) && Flat_Sharp->text() == QLatin1String(kFlats))
        Flat_SharpClick();
    else if (name.contains(QLatin1Char('#')) && Flat_Sharp->text() == QLatin1String(kSharps))
        Flat_SharpClick();
    if (ChordList->count() == 0)
        return false;
    if (ChordList->ItemIndex() < 0)
        ChordList->SetItemIndex(0);
    if (kvExecModal(this) != QDialog::Accepted)
        return false;

    QString text = ChordRoot->ItemText(Event->ChordRoot) + ChordList->SelectedName();
    Event->ChordID = ChordList->SelectedID();
    if (Event->AltBass >= 0)
        text += QLatin1Char('/') + AltBass->ItemText(Event->AltBass);
    Event->ScaleID = ScaleList->SelectedID();
    if (Event->Duration < 0)
        Event->Duration = kDefaultEventDuration;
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
    if (Event)
        Event->ScaleRoot = int16_t(index);
    if (ScaleList->ItemIndex() < 0)
        ScaleList->SetItemIndex(0);
}

void TProgChordForm::ClearAltBassClick()
{
    if (Event)
        Event->AltBass = -1;
    AltBass->SetItemIndex(-1);
}

void TProgChordForm::ScaleListClick()
{
    if (ScaleRoot->ItemIndex() < 0)
        ScaleRoot->SetItemIndex(0);
}

// The event's ScaleRoot stays; OK then stores no scale.
void TProgChordForm::ClearScaleClick()
{
    const int16_t keptRoot = Event ? Event->ScaleRoot : int16_t(-1);
    ScaleRoot->SetItemIndex(-1);
    ScaleList->SetItemIndex(-1);
    if (Event)
        Event->ScaleRoot = keptRoot;
}

void TProgChordForm::Flat_SharpClick()
{
    const bool toFlats = Flat_Sharp->text() == QLatin1String(kFlats);
    Flat_Sharp->setText(QString::fromLatin1(toFlats ? kSharps : kFlats));
    const QStringList& names = toFlats ? NoteNamesFlat() : NoteNamesSharp();
    ChordRoot->SetItems(names);
    ScaleRoot->SetItems(names);
    AltBass->SetItems(names);
}

}  // namespace kvchords
