// The chord event editor: see themesform.h.
#include "themesform.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <mutex>

#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "ansitext.h"
#include "datarange.h"
#include "kvalgoform.h"
#include "kvmessages.h"
#include "kvweightedchoices.h"
#include "themeparms.h"

namespace kvmixedchords {

namespace {

const char* const kCaption = "Chord Progressions";
const char* const kAboutText = "Diatonic Chords v5.0";
// Captions for the check boxes in chord-type slots 5 to 8, indexed by slot minus four.
const char* const kDiatonicCaptions[4] = {"3 - voice Diatonic", "4 - voice Diatonic", "5 - voice Diatonic",
                                          "6 - voice Diatonic"};

// Returns the name of the object that owns the track, or an empty string when the track or its
// owner is null.
QString trackName(TAbstrParameters* track)
{
    TAbstrMusicObject* owner = track ? track->GetOwner() : nullptr;
    return owner ? owner->GetName() : QString();
}

}  // namespace

// Builds the Chord Types, Phrasing and Cadence tabs and the Options and Cadence Tracks menus on
// top of the progression form. The form is given the object's own data lock, so Change edits the
// event under that lock.
TThemeForm::TThemeForm(TThemeParms* parms, TThemeEvent* event)
    : TProgressionForm(parms, parms->DataLock(), QString::fromLatin1(kCaption), 361, 415,
                       QStringLiteral("Root Progression")),
      Parms(parms),
      Event(event)
{
    // "Chord Types"
    auto* typePage = new QWidget;
    auto* typeLayout = new QVBoxLayout(typePage);
    auto* typeGrid = new QGridLayout;
    ChordTypes = new kvplugin::TWeightedChoices(this);
    // Slots 0 to 3 are speed buttons whose chord type is picked through CCDClick. Slots 4 to 7 are
    // check boxes with fixed diatonic captions. All eight go to ChordTypes with index i, so list
    // values 0 to 7 address these slots.
    for (int i = 0; i < 8; ++i) {
        QAbstractButton* b;
        if (i < 4) {
            CCD[i] = kvplugin::NewSpeedButton(QStringLiteral("CCD%1").arg(i + 1), CaptionOf(QString()));
            // i is captured by value, so each button reports its own slot.
            connect(CCD[i], &QToolButton::clicked, this, [this, i](bool pressed) { CCDClick(i, pressed); });
            b = CCD[i];
        } else {
            b = new QCheckBox(QString::fromLatin1(kDiatonicCaptions[i - 4]));
            b->setObjectName(QStringLiteral("CCD%1").arg(i + 1));
        }
        ChordTypes->Add(b, QStringLiteral("CCDSB%1").arg(i + 1), QStringLiteral("CCDL%1").arg(i + 1), typeGrid, i);
    }
    typeLayout->addLayout(typeGrid);
    // Chord duration is limited to 1 to 32 units, and the range is tied to the event's start, high
    // and low chord duration fields.
    DataRange3 = kvplugin::NewRange(QStringLiteral("DataRange3"), 1, 32);
    WriteRangeTo(DataRange3, *Event, &TThemeEvent::ChordDurationStart, &TThemeEvent::ChordDurationHigh,
                 &TThemeEvent::ChordDurationLow);
    typeLayout->addWidget(kvplugin::NewGroup(QStringLiteral("Minimum Chord Duration (Duration Units)"), DataRange3));
    Tabs->addTab(typePage, QStringLiteral("Chord Types"));

    // "Phrasing"
    auto* phrasePage = new QWidget;
    auto* phraseLayout = new QVBoxLayout(phrasePage);
    auto* lengthRow = new QWidget;
    auto* lengthLayout = new QHBoxLayout(lengthRow);
    // The slider runs from 1 to 16 measures. Its starting value of 4 matches the event's default
    // PhraseMeasures.
    PLBar = new QSlider(Qt::Horizontal);
    PLBar->setObjectName(QStringLiteral("PLBar"));
    PLBar->setRange(1, 16);
    PLBar->setValue(4);
    PLBar->setTickPosition(QSlider::TicksBelow);
    PLBar->setTickInterval(1);
    PLLabel = new QLabel(QStringLiteral("4"));
    PLLabel->setObjectName(QStringLiteral("PLLabel"));
    // Every slider move updates the label and stores the value into PhraseMeasures through Change.
    connect(PLBar, &QSlider::valueChanged, this, [this](int v) {
        PLLabel->setText(QString::number(v));
        Change(*Event, [v](TThemeEvent& e) { e.PhraseMeasures = int16_t(v); });
    });
    lengthLayout->addWidget(PLBar);
    lengthLayout->addWidget(PLLabel);
    phraseLayout->addWidget(kvplugin::NewGroup(QStringLiteral("Phrase Length (Measures)"), lengthRow));
    // Phrase length variability runs from -8 to 8 duration units around the phrase length.
    DataRange1 = kvplugin::NewRange(QStringLiteral("DataRange1"), -8, 8);
    WriteRangeTo(DataRange1, *Event, &TThemeEvent::PhraseModifierStart, &TThemeEvent::PhraseModifierHigh,
                 &TThemeEvent::PhraseModifierLow);
    phraseLayout->addWidget(kvplugin::NewGroup(QStringLiteral("Phrase Length Variability (Duration Units)"), DataRange1));
    phraseLayout->addStretch();
    Tabs->addTab(phrasePage, QStringLiteral("Phrasing"));

    // "Cadence"
    auto* cadencePage = new QWidget;
    auto* cadenceLayout = new QVBoxLayout(cadencePage);
    auto* cadenceGrid = new QGridLayout;
    Cadences = new kvplugin::TWeightedChoices(this);
    for (int i = 0; i < 8; ++i) {
        CD[i] = kvplugin::NewSpeedButton(QStringLiteral("CD%1").arg(i + 1),
                            i == 0 ? QStringLiteral("NONE") : CaptionOf(QString()));
        // CD1 and CD8 share a group: pressing one releases the other.
        connect(CD[i], &QToolButton::clicked, this, [this, i](bool pressed) {
            // Mapping 7 - i sends index 0 to 7 and index 7 to 0, so CD1 and CD8 release each
            // other. Releasing either one leaves the other as it is.
            if (pressed && (i == 0 || i == 7))
                CD[7 - i]->setChecked(false);
            // Slot 0 is the fixed NONE choice and has no entry to pick, so only slots 1 to 7 go on
            // to CDClick.
            if (i > 0)
                CDClick(i, pressed);
        });
        Cadences->Add(CD[i], QStringLiteral("CDSB%1").arg(i + 1), QStringLiteral("CDL%1").arg(i + 1), cadenceGrid, i);
    }
    cadenceLayout->addLayout(cadenceGrid);
    // Cadence duration is limited to 1 to 24 units.
    DataRange2 = kvplugin::NewRange(QStringLiteral("DataRange2"), 1, 24);
    WriteRangeTo(DataRange2, *Event, &TThemeEvent::CadenceDurationStart, &TThemeEvent::CadenceDurationHigh,
                 &TThemeEvent::CadenceDurationLow);
    cadenceLayout->addWidget(kvplugin::NewGroup(QStringLiteral("Minimum Cadence Duration (Duration Units)"), DataRange2));
    Tabs->addTab(cadencePage, QStringLiteral("Cadence"));

    // The two root choices are exclusive within their group: Chord Roots stores RootMode 0 and
    // Root Cycles stores 1.
    auto* roots = new QActionGroup(this);
    ChordRoots1 = AddOption(roots, "ChordRoots1", "Chord Roots", [this] { Event->RootMode = 0; });
    RootCycles1 = AddOption(roots, "RootCycles1", "Root Cycles", [this] { Event->RootMode = 1; });
    Options->addSeparator();
    auto* beats = new QActionGroup(this);
    // The beat choices store BeatMode 2, 1 or 0. These are the same values FormShow reads back to
    // check one of them.
    StrongBeat = AddOption(beats, "StrongBeat", "Chord Change on Strong Beat", [this] { Event->BeatMode = 2; });
    WeakBeat = AddOption(beats, "WeakBeat", "Chord Change on Weak Beat", [this] { Event->BeatMode = 1; });
    AnyBeat = AddOption(beats, "AnyBeat", "Chord Change on Any Beat", [this] { Event->BeatMode = 0; });
    // This menu starts empty. FormShow fills it with one checkable entry per note track.
    CadenceTracks = Menus->addMenu(QStringLiteral("Cadence Tracks"));
    CadenceTracks->setObjectName(QStringLiteral("CadenceTracks"));
    AddHelpAndAbout(QString::fromLatin1(kAboutText));
}

TThemeForm::~TThemeForm() = default;

void TThemeForm::SetColour(int32_t colour) { Event->Colour = colour; }

void TThemeForm::SetStartRoot(int16_t root) { Event->StartRoot = root; }

// Loads every control from the event. The captions, lists, ranges and track menu are rebuilt each
// time the form is shown.
void TThemeForm::FormShow()
{
    TThemeEvent& e = *Event;
    EventName->setText(e.Name);
    ColorPanel->SetColor(e.Colour);
    (e.RootMode == 1 ? RootCycles1 : ChordRoots1)->setChecked(true);
    // An unknown beat mode shows as "any beat"; it is stored once chosen.
    (e.BeatMode == 1 ? WeakBeat : e.BeatMode == 2 ? StrongBeat : AnyBeat)->setChecked(true);
    {
        // The blocker stops setValue from emitting valueChanged, which would write PhraseMeasures
        // back through Change. The label is set from value() because the slider clamps to 1 to 16:
        // a stored 20 shows as 16.
        const QSignalBlocker block(PLBar);
        PLBar->setValue(e.PhraseMeasures);
        PLLabel->setText(QString::number(PLBar->value()));
    }
    // Root steps 1 to 7 are shown as they are, and any other byte is shown as 0. The start root's
    // row is then marked.
    Roots->Show(e.RootSteps, [](uint8_t v) { return v >= 1 && v <= 7 ? int(v) : 0; });
    Roots->MarkRow(e.StartRoot, kvplugin::kStartRootColour);
    // Chord-type and cadence values above 7 become -1, since there are only eight slots.
    ChordTypes->Show(e.ChordTypeList, [](uint8_t v) { return v <= 7 ? int(v) : -1; });
    // Only the four speed-button slots carry picked chord types with names.
    for (int i = 0; i < 4; ++i)
        CCD[i]->setText(CaptionOf(e.ChordTypes[i].Name));
    Cadences->Show(e.CadenceList, [](uint8_t v) { return v <= 7 ? int(v) : -1; });
    // Cadence captions start at slot 1 because slot 0 always reads NONE.
    for (int i = 1; i < 8; ++i)
        CD[i]->setText(CaptionOf(e.Cadences[i].Name));
    // Ready is set from here on, so CDClick ignores presses made while the form was still being
    // filled.
    Ready = true;
    kvplugin::ShowRange(DataRange3, e.ChordDurationStart, e.ChordDurationHigh, e.ChordDurationLow);
    kvplugin::ShowRange(DataRange1, e.PhraseModifierStart, e.PhraseModifierHigh, e.PhraseModifierLow);
    kvplugin::ShowRange(DataRange2, e.CadenceDurationStart, e.CadenceDurationHigh, e.CadenceDurationLow);
    // The menu is cleared first so that showing the form again does not duplicate entries.
    CadenceTracks->clear();
    const std::vector<TAbstrParameters*> tracks = Parms->GetNoteTracks();
    for (size_t i = 0; i < tracks.size(); ++i) {
        QAction* a = CadenceTracks->addAction(trackName(tracks[i]));
        a->setCheckable(true);
        // A track the flags do not reach yet takes part, as it will once
        // they are fitted to the tracks.
        a->setChecked(i >= e.CadenceTrackFlags.size() || e.CadenceTrackFlags[i]);
        // Each entry keeps its track index as its data.
        a->setData(int(i));
        // count is the number of tracks when the form was shown. A flag list shorter than the
        // clicked index is grown to that size.
        connect(a, &QAction::triggered, this, [this, i, count = tracks.size()](bool on) {
            Change(*Event, [i, on, count](TThemeEvent& ev) {
                // Flags missing from the list are filled with true, matching the checkmark shown.
                // For example, with flags {on, off} and four tracks, unchecking track 3 gives {on,
                // off, true, false}.
                if (i >= ev.CadenceTrackFlags.size())
                    ev.CadenceTrackFlags.resize(count, true);
                if (i < ev.CadenceTrackFlags.size())
                    ev.CadenceTrackFlags[i] = on;
            });
        });
    }
}

// Only the lists the user changed are written: one only looked at stays
// as the event holds it.
void TThemeForm::FormClose()
{
    // The name is converted before the lock is taken and is always written back, unlike the three
    // lists.
    const QString name = kvAsStored(EventName->text());
    std::vector<uint8_t> roots = Roots->List();
    const std::vector<uint8_t> types = ChordTypes->List();
    std::vector<uint8_t> cadences = Cadences->List();
    // An empty cadence list falls back to {0} and an empty root list to {5}, the event's defaults.
    // An empty chord-type list is kept as it is.
    if (cadences.empty())
        cadences = {0};
    if (roots.empty())
        roots = {5};
    // The edited flags are read before Change so that only widget state, not widget calls, is used
    // inside the locked edit.
    const bool rootsEdited = Roots->Edited(), typesEdited = ChordTypes->Edited(),
               cadencesEdited = Cadences->Edited();
    Change(*Event, [&](TThemeEvent& e) {
        e.Name = name;
        if (rootsEdited)
            e.RootSteps = roots;
        if (typesEdited)
            e.ChordTypeList = types;
        if (cadencesEdited)
            e.CadenceList = cadences;
    });
}

// Unlike CDClick, this runs even before Ready is set. Both pressing and releasing store the result
// of PickType into the slot and refresh its caption.
void TThemeForm::CCDClick(int tag, bool pressed)
{
    const TFVChord picked = PickType(false, pressed);
    Change(*Event, [&](TThemeEvent& e) { e.ChordTypes[tag] = picked; });
    CCD[tag]->setText(CaptionOf(picked.Name));
}

void TThemeForm::CDClick(int tag, bool pressed)
{
    // Clicks are ignored before FormShow has finished and for slot 0.
    if (!Ready || tag <= 0)
        return;
    // Releasing only blanks the caption; the stored cadence entry stays in the event.
    if (!pressed) {
        CD[tag]->setText(CaptionOf(QString()));
        return;
    }
    // The entry is copied under the lock, so the database dialog works on the copy while a run may
    // still use the event.
    TCadenceEntry picked;
    {
        std::lock_guard<std::recursive_mutex> guard(Parms->DataLock());
        picked = Event->Cadences[tag];
    }
    // Without a factory or data connection, the unchanged copy is written back.
    TAbstrFactory* factory = TKVParameters::d_factory;
    if (TAbstrDBConnect* db = factory ? factory->GetDataDBConnection() : nullptr)
        db->PickCadenceEntry(&picked);
    Change(*Event, [&](TThemeEvent& e) { e.Cadences[tag] = picked; });
    // The caption is the picked name itself rather than passed through CaptionOf as elsewhere.
    CD[tag]->setText(picked.Name);
}

}  // namespace kvmixedchords
