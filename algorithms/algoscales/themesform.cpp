// The scale event editor: see themesform.h.
#include "themesform.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <mutex>

#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "ansitext.h"
#include "datarange.h"
#include "kvalgoform.h"
#include "kvmessages.h"
#include "kvweightedchoices.h"
#include "themeparms.h"

namespace kvalgoscales {

namespace {
const char* const kCaption = "Algorithmic Scales";
const char* const kAboutText = "Algorithmic Scales v5.0";
}  // namespace

// Builds the scale type page with eight type buttons tied to weighted choices, and a duration
// range tied to the event's three duration fields. It then adds the menu options, which write
// RootMode and BeatMode into the event as soon as they are chosen.
TThemeForm::TThemeForm(TThemeParms* parms, TThemeEvent* event)
    : TProgressionForm(parms, parms->DataLock(), QString::fromLatin1(kCaption), 372, 420,
                       QStringLiteral("Scale Root Progression")),
      Parms(parms),
      Event(event)
{
    auto* typePage = new QWidget;
    auto* typeLayout = new QVBoxLayout(typePage);
    auto* typeGrid = new QGridLayout;
    // The weighted choices hold ScaleTypeList; each button's slot number i is the value that an
    // entry of that list stores.
    ScaleTypes = new kvplugin::TWeightedChoices(this);
    for (int i = 0; i < 8; ++i) {
        CCD[i] = kvplugin::NewSpeedButton(QStringLiteral("CCD%1").arg(i + 1), CaptionOf(QString()));
        // CCD1 and CCD8 share a group: pressing one releases the other.
        connect(CCD[i], &QToolButton::clicked, this, [this, i](bool pressed) {
            // Only a press clears the partner button; a release changes just the button that was
            // clicked.
            if (pressed && (i == 0 || i == 7))
                CCD[7 - i]->setChecked(false);
            // The pick is made for entry i whatever the state of the partner, so both ends of the
            // pair keep their own chords.
            CCDClick(i, pressed);
        });
        ScaleTypes->Add(CCD[i], QStringLiteral("CCDSB%1").arg(i + 1), QStringLiteral("CCDL%1").arg(i + 1), typeGrid,
                        i);
    }
    typeLayout->addLayout(typeGrid);
    // The duration runs from 1 to 32 beats and is written into ScaleDurationStart,
    // ScaleDurationHigh and ScaleDurationLow.
    DataRange3 = kvplugin::NewRange(QStringLiteral("DataRange3"), 1, 32);
    WriteRangeTo(DataRange3, *Event, &TThemeEvent::ScaleDurationStart, &TThemeEvent::ScaleDurationHigh,
                 &TThemeEvent::ScaleDurationLow);
    typeLayout->addWidget(kvplugin::NewGroup(QStringLiteral("Minimum Scale Duration (Beats)"), DataRange3));
    Tabs->addTab(typePage, QStringLiteral("Scale Type"));

    auto* roots = new QActionGroup(this);
    // These values are the ones ChangeScale switches on: 0 sets the root to the weighted step, 1
    // cycles by it, 2 sets the drawn root, and 3 cycles by the drawn root.
    ChordRoots1 = AddOption(roots, "ChordRoots1", "Weighted Scale Roots", [this] { Event->RootMode = 0; });
    RootCycles1 = AddOption(roots, "RootCycles1", "Weighted Root Cycles", [this] { Event->RootMode = 1; });
    AlgorithmicRoots1 = AddOption(roots, "AlgorithmicRoots1", "Algorithmic Roots", [this] { Event->RootMode = 2; });
    // In the roots' group but no radio item: it neither clears the others
    // nor is cleared by them.
    AlgorithmicCycles1 = AddOption(nullptr, "AlgorithmicCycles1", "Algorithmic Cycles", [this] {
        Event->RootMode = 3;
        AlgorithmicCycles1->setChecked(true);
    });
    Options->addSeparator();
    auto* beats = new QActionGroup(this);
    // BeatMode values 2, 1 and 0 stand for strong, weak and any beat; the event stores whichever
    // was chosen last.
    StrongBeat = AddOption(beats, "StrongBeat", "Scale Change on Strong Beat", [this] { Event->BeatMode = 2; });
    WeakBeat = AddOption(beats, "WeakBeat", "Scale Change on Weak Beat", [this] { Event->BeatMode = 1; });
    AnyBeat = AddOption(beats, "AnyBeat", "Scale Change on Any Beat", [this] { Event->BeatMode = 0; });
    AddHelpAndAbout(QString::fromLatin1(kAboutText));
}

TThemeForm::~TThemeForm() = default;

// Reaches the event directly, with no Change wrapper around it.
void TThemeForm::SetColour(int32_t colour) { Event->Colour = colour; }

void TThemeForm::SetStartRoot(int16_t root) { Event->StartRoot = root; }

void TThemeForm::FormShow()
{
    TThemeEvent& e = *Event;
    EventName->setText(e.Name);
    ColorPanel->SetColor(e.Colour);
    // "Algorithmic Cycles" is no radio item: the radio group still shows
    // its default.
    if (e.RootMode == 3)
        AlgorithmicCycles1->setChecked(true);
    (e.RootMode == 2 ? AlgorithmicRoots1 : e.RootMode == 1 ? RootCycles1 : ChordRoots1)->setChecked(true);
    // An unknown beat mode shows as "any beat"; it is stored once chosen.
    (e.BeatMode == 1 ? WeakBeat : e.BeatMode == 2 ? StrongBeat : AnyBeat)->setChecked(true);
    // Root steps outside 1..7 are shown as 0, and scale-type entries above 7 are shown as -1, so
    // values the editor cannot name still appear.
    Roots->Show(e.RootSteps, [](uint8_t v) { return v >= 1 && v <= 7 ? int(v) : 0; });
    // The row of the event's start root is coloured so that the user can see where the progression
    // begins.
    Roots->MarkRow(e.StartRoot, kvplugin::kStartRootColour);
    ScaleTypes->Show(e.ScaleTypeList, [](uint8_t v) { return v <= 7 ? int(v) : -1; });
    for (int i = 0; i < 8; ++i)
        CCD[i]->setText(CaptionOf(e.ScaleTypes[i].Name));
    Ready = true;
    kvplugin::ShowRange(DataRange3, e.ScaleDurationStart, e.ScaleDurationHigh, e.ScaleDurationLow);
}

void TThemeForm::FormClose()
{
    // The name and both lists are read from the widgets before Change runs, so only plain values
    // are copied inside it.
    const QString name = kvAsStored(EventName->text());
    std::vector<uint8_t> roots = Roots->List();
    const std::vector<uint8_t> types = ScaleTypes->List();
    // An emptied root list is stored as {5}, the same value readEvent gives an empty list.
    if (roots.empty())
        roots = {5};
    // Only the lists the user changed are written: one only looked at
    // stays as the event holds it.
    const bool rootsEdited = Roots->Edited(), typesEdited = ScaleTypes->Edited();
    // Writes under the object's lock, so a run that is composing sees either the old name and
    // lists or the new ones.
    Change(*Event, [&](TThemeEvent& e) {
        e.Name = name;
        if (rootsEdited)
            e.RootSteps = roots;
        if (typesEdited)
            e.ScaleTypeList = types;
    });
}

void TThemeForm::CCDClick(int tag, bool pressed)
{
    // The database pick replaces entry tag of ScaleTypes at once, and the button caption follows
    // the new chord's name.
    const TFVChord picked = PickType(true, pressed);
    Change(*Event, [&](TThemeEvent& e) { e.ScaleTypes[tag] = picked; });
    CCD[tag]->setText(CaptionOf(picked.Name));
}

}  // namespace kvalgoscales
