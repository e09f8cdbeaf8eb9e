/*
 * The settings window of a note track: a tab bar picks one of the track's variables, whose range,
 * start value and change limit are shown in a TDataRange and a slider, while radio buttons, a
 * rhythm line and menu items set the track's other options. The constructor builds and wires the
 * widgets, then FormCreate adds one tab per variable. FormShow copies the track into the controls
 * on each show the program asks for, with Loading set so that those writes count as no edit. Each
 * handler that changes a setting does so through Edit, which holds the track's settings lock and
 * marks the composition changed only when a field really changed. Once Track() returns null, the
 * handlers that reach the track return early.
 */
#include "trackform.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "ansitext.h"
#include "datarange.h"
#include "dopanel.h"
#include "kvmessages.h"
#include "modeframe.h"
#include "storabletext.h"
#include "toolpictures.h"
#include "trackparms.h"

namespace kvtrack {

namespace {

const char* const kCaptionSuffix = " Composition Parameters";
const char* const kAboutText = "Track Component v5.0";
const char* const kRangeHint = "Left click and drag to set range; right click to set starting value";
// The index is both the button id in PitchSourceItems and the value PitchSourceClick stores in
// PitchMap.
const char* const kPitchSources[6] = {"Chord",
                                      "Scale",
                                      "All Pitches",
                                      "Chord w Scale on weak beat",
                                      "Chord w All on weak beat",
                                      "Scale w All on weak beat"};
// Binds typing only (eventFilter); text set by code or pasted may be longer.
constexpr int kRhythmLength = 256;

// Returns whether the field changed. Callers join several calls with a bitwise | rather than ||,
// so every assignment runs even after an earlier one has reported a change.
template <class T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// Radio items that the user may also switch off: Qt has toggled the clicked
// item; when it is now on, the others of its group go off.
void radioToggled(QAction* clicked, std::initializer_list<QAction*> group)
{
    if (!clicked->isChecked())
        return;
    for (QAction* a : group)
        if (a != clicked)
            a->setChecked(false);
}

// Checks exactly one item and unchecks the rest. Unlike radioToggled, clicking an item that is
// already checked leaves it checked.
void tickOnly(QAction* item, std::initializer_list<QAction*> group)
{
    for (QAction* a : group)
        a->setChecked(a == item);
}

}  // namespace

TTrackParmsForm::TTrackParmsForm(TTrackParms* parms) : TObjectDialog(nullptr, parms), Parms(parms)
{
    setWindowTitle(QStringLiteral("Track Parameters"));
    resize(467, 390);
    setMinimumSize(454, 330);

    MainMenu = new QMenuBar(this);
    QMenu* options = MainMenu->addMenu(QStringLiteral("Options"));
    auto item = [](QMenu* menu, const char* caption) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setCheckable(true);
        return a;
    };
    QMenu* modes = options->addMenu(QStringLiteral("Composition Mode"));
    CmpMode1 = item(modes, "Compose w Erase");
    CmpMode2 = item(modes, "Compose w Merge");
    CmpMode3 = item(modes, "Arrange");
    CmpMode4 = item(modes, "Ignore");
    QMenu* range = options->addMenu(QStringLiteral("Pitch Range Options"));
    Extend = item(range, "Extend Range");
    Transpose = item(range, "Transpose into Range");
    Wrap = item(range, "Wrap into Range");
    Delete = item(range, "Delete outliers");
    // The separator and the Attack Sustain item stay in the menu but are hidden. FormShow still
    // ticks the item from the track's option.
    range->addSeparator()->setVisible(false);
    AttackSustain = item(range, "Attack Sustain");
    AttackSustain->setVisible(false);
    QMenu* chords = options->addMenu(QStringLiteral("Chord Pitch Generation"));
    Standard1 = item(chords, "Use Voice Spacing Variable");
    BlockChord1 = item(chords, "Closed - Root Postion");
    BlockChord21 = item(chords, "Open - Root Position");
    // These values are the ChordMode numbers that Standard1Click stores. FormShow compares
    // ChordMode with 0, 1 and 2 in the same order.
    Standard1->setData(0);
    BlockChord1->setData(1);
    BlockChord21->setData(2);
    chords->addSeparator();
    BlockChord = item(chords, "Block Chord");
    ArpFrom = item(chords, "Arpeggiate Chords Forward");
    ArpTo = item(chords, "Arpeggiate Chord Backward");
    chords->addSeparator();
    UseGeneratedChords1 = item(chords, "Use Generated Chords");
    Help1 = MainMenu->addAction(QStringLiteral("Help"));
    About1 = MainMenu->addAction(QStringLiteral("About"));

    // Clicking the panel steps to the next composition mode (CmpModePanelClick).
    CmpModePanel = new TModeFrame(this, [this] { CmpModePanelClick(); });
    auto* panelLayout = new QVBoxLayout(CmpModePanel);
    panelLayout->setContentsMargins(12, 12, 12, 12);

    GroupBox2 = new QGroupBox(QStringLiteral("Composition Parameters"), CmpModePanel);
    GroupBox2->setFixedHeight(143);
    ParmTabs = new QTabBar(GroupBox2);
    ParmTabs->setDrawBase(false);
    ParmTabs->setExpanding(false);
    ParmTabs->setUsesScrollButtons(true);
    DataRange = new TDataRange(GroupBox2);
    DataRange->PenColor = Qt::red;
    DataRange->FillColor = Qt::blue;
    DataRange->setToolTip(QString::fromLatin1(kRangeHint));
    auto* strip = new QWidget(GroupBox2);
    strip->setFixedHeight(33);
    LimitBar = new QSlider(Qt::Horizontal, strip);
    LimitBar->setRange(0, 100);
    LimitBar->setSingleStep(1);
    LimitBar->setTickPosition(QSlider::NoTicks);
    ChangeLabel = new QLabel(QStringLiteral("100%"), strip);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(4, 0, 4, 0);
    stripLayout->addWidget(new QLabel(QStringLiteral("Change Limit"), strip));
    stripLayout->addWidget(LimitBar, 1);
    stripLayout->addWidget(ChangeLabel);
    auto* rangeLayout = new QVBoxLayout(GroupBox2);
    rangeLayout->setContentsMargins(4, 4, 4, 4);
    rangeLayout->setSpacing(0);
    rangeLayout->addWidget(ParmTabs);
    rangeLayout->addWidget(DataRange, 1);
    rangeLayout->addWidget(strip);

    PitchSource = new QGroupBox(QStringLiteral("Pitch Source"), CmpModePanel);
    PitchSource->setFixedHeight(78);
    PitchSourceItems = new QButtonGroup(this);
    auto* sourceGrid = new QGridLayout(PitchSource);
    sourceGrid->setContentsMargins(6, 2, 6, 2);
    sourceGrid->setVerticalSpacing(0);
    for (int i = 0; i < 6; ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(kPitchSources[i]), PitchSource);
        PitchSourceItems->addButton(button, i);
        // Three rows by two columns: i = 4 goes to row 1, column 1.
        sourceGrid->addWidget(button, i % 3, i / 3);
    }

    GroupBox3 = new QGroupBox(QStringLiteral("Rhythm String"), CmpModePanel);
    GroupBox3->setFixedHeight(61);
    RhythmTxt = new QLineEdit(GroupBox3);
    RhythmTxt->setObjectName(QStringLiteral("RhythmTxt"));
    QFont bold = RhythmTxt->font();
    bold.setBold(true);
    RhythmTxt->setFont(bold);
    QPalette tip = RhythmTxt->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::Text, tip.color(QPalette::ToolTipText));
    RhythmTxt->setPalette(tip);
    // The form filters the keys typed into the rhythm line (eventFilter).
    RhythmTxt->installEventFilter(this);
    TStorableTextNote::Watch(RhythmTxt);  // a pasted text is taken whole
    Random = new QPushButton(QStringLiteral("Random"), GroupBox3);
    Random->setAutoDefault(false);
    Random->setIcon(kvToolIcon(TToolPicture::Random));
    auto* rhythmLayout = new QHBoxLayout(GroupBox3);
    rhythmLayout->addWidget(RhythmTxt, 1);
    rhythmLayout->addWidget(Random);

    panelLayout->addWidget(GroupBox2);
    panelLayout->addWidget(PitchSource);
    panelLayout->addWidget(GroupBox3);
    panelLayout->addStretch(1);

    // The Ok button only closes the form, because each control has already written into the track.
    OkayBtn = LayOutModeForm(this, MainMenu, CmpModePanel);

    // Handlers are connected only after every widget exists, because several of them read other
    // widgets.
    connect(ParmTabs, &QTabBar::currentChanged, this, [this] { ParmTabsChange(); });
    DataRange->OnRangeChange = [this](TDataRange*) { DataRangeRangeChange(); };
    DataRange->OnStartChange = [this](TDataRange*) { DataRangeStartChange(); };
    connect(LimitBar, &QSlider::valueChanged, this, [this] { LimitBarChange(); });
    connect(PitchSourceItems, &QButtonGroup::idClicked, this, [this] { PitchSourceClick(); });
    connect(RhythmTxt, &QLineEdit::textChanged, this, [this] { RhythmTxtChange(); });
    connect(Random, &QPushButton::clicked, this, [this] { RandomClick(); });
    connect(OkayBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(CmpMode1, &QAction::triggered, this, [this] { CmpMode1Click(); });
    connect(CmpMode2, &QAction::triggered, this, [this] { CmpMode2Click(); });
    connect(CmpMode3, &QAction::triggered, this, [this] { CmpMode3Click(); });
    connect(CmpMode4, &QAction::triggered, this, [this] { CmpMode4Click(); });
    for (QAction* a : {Extend, Transpose, Wrap, Delete})
        connect(a, &QAction::triggered, this, [this, a] { ExtendClick(a); });
    connect(AttackSustain, &QAction::triggered, this, [this] { AttackSustainClick(); });
    for (QAction* a : {Standard1, BlockChord1, BlockChord21})
        connect(a, &QAction::triggered, this, [this, a] { Standard1Click(a); });
    for (QAction* a : {BlockChord, ArpFrom, ArpTo})
        connect(a, &QAction::triggered, this, [this, a] { BlockChordClick(a); });
    connect(UseGeneratedChords1, &QAction::triggered, this, [this] { UseGeneratedChords1Click(); });
    connect(Help1, &QAction::triggered, this, [this] { Help1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    // F1 opens the same help as the Help menu from anywhere in the form.
    auto* formHelp = new QAction(this);
    formHelp->setShortcut(QKeySequence(Qt::Key_F1));
    connect(formHelp, &QAction::triggered, this, [this] { Help1Click(); });
    addAction(formHelp);

    FormCreate();
}

TTrackParmsForm::~TTrackParmsForm() = default;

TTrackParms* TTrackParmsForm::Track() const
{
    // Parms is only valid while Parameters is set, so everything goes through this check.
    return Parameters ? Parms : nullptr;
}

// One tab per record, so the index is always in the list; should it not be,
// no control acts (an exception must not cross the event loop).
TVariablePropertiesEx* TTrackParmsForm::CurrentVariable() const
{
    TTrackParms* track = Track();
    if (!track)
        return nullptr;
    try {
        return &track->VariableRecord(ParmTabs->currentIndex());
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

void TTrackParmsForm::Edit(const std::function<bool(TTrackParms&)>& edit)
{
    TTrackParms* track = Track();
    if (!track)
        return;
    bool changed = false;
    {
        // The lock is released before MarkChanged runs, so MarkChanged never runs inside it.
        auto lock = track->LockSettings();
        changed = edit(*track);
    }
    // While FormShow or a tab load writes controls, their handlers still run and may change
    // fields, but they mark nothing.
    if (changed && !Loading)
        MarkChanged();
}

void TTrackParmsForm::FormCreate()
{
    TTrackParms* track = Track();
    if (!track)
        return;
    // Adding the first tab would emit currentChanged and load a variable before the form is shown.
    // FormShow loads it instead.
    const QSignalBlocker quiet(ParmTabs);
    for (size_t i = 0; i < track->Variables.size(); ++i)
        ParmTabs->addTab(track->GetVariableName(int(i)));
}

void TTrackParmsForm::showEvent(QShowEvent* event)
{
    TObjectDialog::showEvent(event);
    // Show events that come from the window system (such as restoring a minimised window) leave
    // the controls as the user left them.
    if (!event->spontaneous())
        FormShow();
}

void TTrackParmsForm::FormShow()
{
    TTrackParms* track = Track();
    if (!track)
        return;
    // What showing writes back is what the track holds already: it is no edit.
    Loading = true;
    TAbstrMusicObject* owner = track->GetOwner();
    setWindowTitle((owner ? owner->GetName() : QString()) + QString::fromLatin1(kCaptionSuffix));
    // The three group boxes have fixed heights, 143 + 78 + 61 = 282, so the window gets 282 + 108
    // = 390, the height the constructor starts with.
    resize(width(), GroupBox2->height() + PitchSource->height() + GroupBox3->height() + 108);
    {
        auto lock = track->LockSettings();
        RhythmTxt->setText(track->RhythmText);
        // A PitchMap with no button (outside 0..5) leaves the previous choice checked.
        if (QAbstractButton* source = PitchSourceItems->button(track->PitchMap))
            source->setChecked(true);
        AttackSustain->setChecked(track->TestOption(opAttackSustain));
        tickOnly(track->ArpBackward ? ArpTo : track->ArpForward ? ArpFrom : BlockChord,
                 {BlockChord, ArpFrom, ArpTo});
        // With no other range option set, Extend is the option in force. This matches the fallback
        // in ExtendClick and is written while Loading is set.
        if (!track->TransposeRange && !track->WrapRange && !track->DeleteOutliers)
            track->ExtendRange = true;
        // Transpose wins over Wrap, Wrap over Delete and Delete over Extend, the same precedence
        // that ExtendClick stores.
        tickOnly(track->TransposeRange ? Transpose
                 : track->WrapRange    ? Wrap
                 : track->DeleteOutliers ? Delete
                                         : Extend,
                 {Extend, Transpose, Wrap, Delete});
        QAction* chordModes[3] = {Standard1, BlockChord1, BlockChord21};
        for (int i = 0; i < 3; ++i)
            chordModes[i]->setChecked(track->ChordMode == i);
        UseGeneratedChords1->setChecked(track->UseGeneratedChords);
    }
    // ShowMode takes the mode the track reports, outside the settings lock.
    ShowMode(track->GetCompositionMode());
    // Loads the current tab's variable while Loading is still true.
    ParmTabsChange();
    Loading = false;
}

void TTrackParmsForm::ParmTabsChange()
{
    TVariablePropertiesEx* v = CurrentVariable();
    if (!v)
        return;
    int limit = 0;
    {
        auto lock = Track()->LockSettings();
        // The control shows the Default fields, which are the ones the range, start and limit
        // handlers all write.
        DataRange->Start = v->DefaultStart;
        DataRange->Min = v->Minimum;
        DataRange->Max = v->Maximum;
        DataRange->High = v->DefaultHigh;
        DataRange->Low = v->DefaultLow;
        DataRange->IsPitch = (v->Flags & vfPitchVariable) != 0;
        DataRange->Quanta = v->Step;
        limit = v->DefaultChangeLimit;
    }
    // Reload runs once, after every field has been set.
    DataRange->Reload();
    // Moving the bar runs its handler as a move by the user does; loading a
    // tab is no edit of its own.
    const bool loading = Loading;
    Loading = true;
    LimitBar->setValue(limit);
    Loading = loading;
    // The label is set here as well, because setValue emits nothing when the slider already holds
    // the limit, so LimitBarChange would not run.
    ChangeLabel->setText(QString::number(limit) + QLatin1Char('%'));
}

void TTrackParmsForm::DataRangeRangeChange()
{
    // The new range is read from the control before the variable is looked up. High and low each
    // go into three fields: Set, Default and the current value.
    const int high = DataRange->High;
    const int low = DataRange->Low;
    TVariablePropertiesEx* v = CurrentVariable();
    if (!v)
        return;
    Edit([&](TTrackParms&) {
        bool changed = assign(v->SetHigh, high) | assign(v->DefaultHigh, high) | assign(v->High, high);
        changed |= assign(v->SetLow, low) | assign(v->DefaultLow, low) | assign(v->Low, low);
        return changed;
    });
}

void TTrackParmsForm::DataRangeStartChange()
{
    const int start = DataRange->Start;
    TVariablePropertiesEx* v = CurrentVariable();
    if (!v)
        return;
    // The start value goes into only two fields, SetStart and DefaultStart.
    Edit([&](TTrackParms&) { return assign(v->SetStart, start) | assign(v->DefaultStart, start); });
}

void TTrackParmsForm::LimitBarChange()
{
    const int p = LimitBar->value();
    // The label follows the bar even when there is no track to write to.
    ChangeLabel->setText(QString::number(p) + QLatin1Char('%'));
    TVariablePropertiesEx* v = CurrentVariable();
    if (!v)
        return;
    Edit([&](TTrackParms&) {
        return assign(v->SetChangeLimit, p) | assign(v->DefaultChangeLimit, p) | assign(v->ChangeLimit, p);
    });
}

void TTrackParmsForm::PitchSourceClick()
{
    const int source = PitchSourceItems->checkedId();
    // checkedId is -1 when no button is checked, and nothing is stored then.
    if (source < 0)
        return;
    Edit([&](TTrackParms& t) { return assign(t.PitchMap, uint8_t(source)); });
}

// Digits, "R", "r" and Backspace are typed; every other character is
// dropped; keys without a character (the cursor keys) keep working. The
// length limit binds typing only, so a longer stored string is kept whole.
bool TTrackParmsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Other objects and other events go to the base filter unchanged.
    if (watched != RhythmTxt || event->type() != QEvent::KeyPress)
        return TObjectDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backspace)
        return false;
    const QString text = key->text();
    // Keys with no printable text (cursor keys, Delete, control shortcuts) pass through to the
    // line edit.
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    const QChar c = text.at(0);
    // Input of more than one character at once, such as a composed sequence, is dropped even if it
    // starts with a digit.
    const bool allowed = text.size() == 1 && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                                              c == QLatin1Char('R') || c == QLatin1Char('r'));
    // The selection is replaced by the typed character, so it does not count. With 256 characters
    // and 3 selected, kept is 253, and a digit is still accepted.
    const int kept = int(RhythmTxt->text().size() - RhythmTxt->selectedText().size());
    // Returning true swallows the key.
    return !(allowed && kept < kRhythmLength);
}

void TTrackParmsForm::RhythmTxtChange()
{
    // textChanged also fires when FormShow or RandomClick set the text. During FormShow, Loading
    // stops Edit from marking a change.
    const QString text = kvAsStored(RhythmTxt->text());
    Edit([&](TTrackParms& t) { return assign(t.RhythmText, text); });
}

void TTrackParmsForm::RandomClick()
{
    TTrackParms* track = Track();
    if (!track)
        return;
    QString rhythm;
    {
        // The track's generator is the one a run draws from.
        auto lock = track->LockSettings();
        // The length is one more than the draw, so the string is never empty.
        const int n = 1 + track->KVRandom(16);
        for (int i = 0; i < n; ++i) {
            const int d = track->KVRandom(10);
            rhythm += d == 0 || d == 10 ? QStringLiteral("R") : QString::number(d);
        }
    }
    // Clearing first makes the textChanged handler run twice: once with the empty text, then with
    // the new rhythm, which is what is left stored.
    RhythmTxt->clear();
    RhythmTxt->setText(rhythm);
}

QColor TTrackParmsForm::PanelColor() const
{
    return CmpModePanel->Colour();
}

void TTrackParmsForm::ShowMode(int mode)
{
    QAction* const items[4] = {CmpMode1, CmpMode2, CmpMode3, CmpMode4};
    // A mode outside 1..4 changes neither the menu nor the panel. Mode 3, for example, ticks
    // CmpMode3.
    if (mode < 1 || mode > 4)
        return;
    tickOnly(items[mode - 1], {CmpMode1, CmpMode2, CmpMode3, CmpMode4});
    CmpModePanel->SetColour(TDOPanel::ModeColor(mode));
}

// A track of fewer than two notes refuses Arrange and takes Ignore: the
// form shows the mode the track took.
void TTrackParmsForm::SetMode(int mode)
{
    TTrackParms* track = Track();
    if (!track)
        return;
    const int old = track->GetCompositionMode();
    // The track may take a different mode from the one asked for, so the form shows and compares
    // the mode it returns.
    const int taken = track->SetCompositionMode(TAbstrParameters::CompMode(mode));
    ShowMode(taken);
    if (taken != old)
        MarkChanged();
}

void TTrackParmsForm::CmpMode1Click() { SetMode(TAbstrParameters::cmReplace); }
void TTrackParmsForm::CmpMode2Click() { SetMode(TAbstrParameters::cmMerge); }
void TTrackParmsForm::CmpMode3Click() { SetMode(TAbstrParameters::cmArrange); }
void TTrackParmsForm::CmpMode4Click() { SetMode(TAbstrParameters::cmOff); }

void TTrackParmsForm::CmpModePanelClick()
{
    const QColor colour = PanelColor();
    // Each click asks for the next mode, and mode 4 wraps to mode 1. A colour that matches no mode
    // does nothing. A refused Arrange shows the mode the track took instead.
    if (colour == TDOPanel::ModeColor(1))
        CmpMode2Click();
    else if (colour == TDOPanel::ModeColor(2))
        CmpMode3Click();
    else if (colour == TDOPanel::ModeColor(3))
        CmpMode4Click();
    else if (colour == TDOPanel::ModeColor(4))
        CmpMode1Click();
}

void TTrackParmsForm::ExtendClick(QAction* item)
{
    // Clicking the item that is already checked leaves all four unchecked. The edit then falls
    // back to Extend and ticks it again. Example: clicking a checked Wrap leaves Extend checked
    // and stores ExtendRange true.
    radioToggled(item, {Extend, Transpose, Wrap, Delete});
    Edit([&](TTrackParms& t) {
        const bool transpose = Transpose->isChecked();
        const bool wrap = !transpose && Wrap->isChecked();
        const bool remove = !transpose && !wrap && Delete->isChecked();
        const bool extend = !transpose && !wrap && !remove;
        const bool changed = assign(t.TransposeRange, transpose) | assign(t.WrapRange, wrap) |
                             assign(t.DeleteOutliers, remove) | assign(t.ExtendRange, extend);
        // Ticking happens inside the edit, so the menu matches the flags just stored, under the
        // same lock.
        Extend->setChecked(extend);
        return changed;
    });
}

void TTrackParmsForm::AttackSustainClick()
{
    const bool on = AttackSustain->isChecked();
    Edit([&](TTrackParms& t) {
        // An unchanged option reports no edit.
        if (t.TestOption(opAttackSustain) == on)
            return false;
        if (on)
            t.SetOption(opAttackSustain);
        else
            t.ClearOption(opAttackSustain);
        return true;
    });
}

void TTrackParmsForm::Standard1Click(QAction* item)
{
    // Qt has already toggled the clicked item. tickOnly re-checks it even when the click turned it
    // off, so one chord mode always stays ticked.
    tickOnly(item, {Standard1, BlockChord1, BlockChord21});
    const int16_t mode = int16_t(item->data().toInt());
    Edit([&](TTrackParms& t) { return assign(t.ChordMode, mode); });
}

void TTrackParmsForm::BlockChordClick(QAction* item)
{
    // Unchecking the ticked item leaves none checked, so Block Chord is ticked and both arpeggio
    // flags are stored false.
    radioToggled(item, {BlockChord, ArpFrom, ArpTo});
    const bool backward = ArpTo->isChecked();
    const bool forward = !backward && ArpFrom->isChecked();
    if (!backward && !forward)
        tickOnly(BlockChord, {BlockChord, ArpFrom, ArpTo});
    Edit([&](TTrackParms& t) { return assign(t.ArpBackward, backward) | assign(t.ArpForward, forward); });
}

void TTrackParmsForm::UseGeneratedChords1Click()
{
    const bool on = UseGeneratedChords1->isChecked();
    Edit([&](TTrackParms& t) { return assign(t.UseGeneratedChords, on); });
}

void TTrackParmsForm::Help1Click()
{
    TTrackParms* track = Track();
    // With no factory set, F1 and the Help menu do nothing.
    if (track && TKVParameters::d_factory)
        TKVParameters::d_factory->ShowHelp(track->GetParmTypeID());
}

void TTrackParmsForm::About1Click()
{
    kvShowMessage(QString::fromLatin1(kAboutText));
}

void TTrackParmsForm::closeEvent(QCloseEvent* event)
{
    // The track is told before the base class handles the close.
    if (TTrackParms* track = Track())
        track->EditorClosed(this);
    TObjectDialog::closeEvent(event);
}

}  // namespace kvtrack
