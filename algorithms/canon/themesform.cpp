// The canon section's form: see themesform.h.
#include "themesform.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "abstrmusicobject.h"
#include "datarange.h"
#include "kvdurationbutton.h"
#include "themeparms.h"
#include "ansitext.h"
#include "storabletext.h"

namespace kvcanon {

namespace {

// The masked edit of the main window's time fields: four optional digits of
// the measure before its required one, then the beat's and the tick's
// required digits; an unfilled place shows a blank, so a time reads as the
// view writes it ("    1:00:000"), and as zeros while it is typed in.
const char* const kTimeMask = "00009:99:999; ";
// Tooltip shared by both value ranges on the Variables page.
const char* const kRangeHint = "Left click and drag to set range; right click to set starting value";
constexpr int kUpDownLimit = 32767;

// Each blank becomes '0'. For example "    1:00:000" becomes "00001:00:000". The argument is taken
// by value, so the caller's string stays as it was.
QString zeroFilled(QString text) { return text.replace(QLatin1Char(' '), QLatin1Char('0')); }

// A bare arrow box, 20 pixels wide with no room for text, that sits beside a delay's text field.
// It starts at range 0..7680 with step 60; FormShow later sets the maximum and the Quantise button
// later sets the step.
QSpinBox* upDown(QWidget* parent, const char* name)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, 7680);
    box->setSingleStep(60);
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    box->setFixedWidth(20);
    return box;
}

// A checkable button whose caption names the action it offers: "On" while up. The click handlers
// switch the caption to "Off" while it is down.
QPushButton* toggle(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(QStringLiteral("On"), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    return b;
}

}  // namespace

// Reads a masked time by fixed places: measures in 0..4, beats in 6..7, ticks in 9..11. With 4
// beats and 480 ticks per beat, "    2:01:030" gives 30 + 1×480 + 2×TicksPerMeasure(). Beats above
// BeatsPerMeasure and ticks above TicksPerBeat are cut down to those values. A place that does not
// parse, or a negative value, makes the whole result 0.
int ParseDelayText(const QString& text, const kvplugin::TKVMeter& meter)
{
    // Padding on the right to 12 characters means every mid() below has characters to read, even
    // for short text.
    const QString t = zeroFilled(text).leftJustified(12, QLatin1Char('0'));
    bool okMeasures = false, okBeats = false, okTicks = false;
    const qlonglong measures = t.mid(0, 5).toLongLong(&okMeasures);
    const qlonglong beats = std::min<qlonglong>(t.mid(6, 2).toLongLong(&okBeats), meter.BeatsPerMeasure);
    const qlonglong ticks = std::min<qlonglong>(t.mid(9, 3).toLongLong(&okTicks), meter.TicksPerBeat);
    if (!okMeasures || !okBeats || !okTicks || measures < 0 || beats < 0 || ticks < 0)
        return 0;
    // The sum is formed in qlonglong and then capped at INT32_MAX, so a large measure count cannot
    // wrap the int result.
    const qlonglong total = ticks + beats * meter.TicksPerBeat + measures * meter.TicksPerMeasure();
    return int(std::min<qlonglong>(total, INT32_MAX));
}

// Builds every widget first and fills them last through FormShow. Each write to Section is made
// under Parms.LockSections(), so the canon never reads a half-changed section.
TThemeForm::TThemeForm(TThemeParms& parms, TThemeEvent& section, QWidget* parent)
    : QDialog(parent), Parms(parms), Section(section)
{
    setWindowTitle(QStringLiteral("Canon"));
    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    // The Options menu exists but stays hidden; only Help and About show.
    menus->addMenu(QStringLiteral("Options"))->menuAction()->setVisible(false);
    kvplugin::AddHelpAndAbout(menus, &Parms, QString::fromLatin1(kAboutText));

    auto* top = new QHBoxLayout;
    EventName = new QLineEdit(this);
    EventName->setObjectName(QStringLiteral("EventName"));
    TStorableTextNote::Watch(EventName);
    ColorPanel = new kvplugin::TColorPanel(this);
    ColorPanel->setObjectName(QStringLiteral("ColorPanel"));
    top->addWidget(EventName, 1);
    top->addWidget(ColorPanel);
    layout->addLayout(top);
    // A chosen colour reaches the section at once, not on close.
    connect(ColorPanel, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t color) {
        auto lock = Parms.LockSections();
        Section.Color = color;
    });

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* setup = new QWidget;
    auto* variables = new QWidget;
    PageControl1->addTab(setup, QStringLiteral("Setup"));
    PageControl1->addTab(variables, QStringLiteral("Variables"));
    layout->addWidget(PageControl1, 1);

    auto* setupLayout = new QGridLayout(setup);
    auto* leadBox = new QGroupBox(QStringLiteral("Select Lead Track"), setup);
    auto* leadLayout = new QVBoxLayout(leadBox);
    TracksList = new QListWidget(leadBox);
    TracksList->setObjectName(QStringLiteral("TracksList"));
    TracksList->setToolTip(QStringLiteral("Select Track to Follow"));
    leadLayout->addWidget(TracksList);
    // The lead list spans rows 0 to 2 of column 0; the delay groups and switches fill column 1.
    setupLayout->addWidget(leadBox, 0, 0, 3, 1);
    connect(TracksList, &QListWidget::itemClicked, this, &TThemeForm::TracksListClick);

    // Builds one delay editor, a masked text field plus an up-down. It records which TThemeEvent
    // field the editor writes. The lambdas capture `edit` by reference, which holds because
    // DelayEdit and RangeEdit are members of the form.
    auto delayGroup = [&](const char* caption, const char* textName, const char* upDownName, TDelayEdit& edit,
                          int32_t TThemeEvent::*field, int row) {
        auto* box = new QGroupBox(QString::fromLatin1(caption), setup);
        auto* boxLayout = new QHBoxLayout(box);
        edit.Field = field;
        edit.Text = new QLineEdit(box);
        edit.Text->setObjectName(QString::fromLatin1(textName));
        edit.Text->setInputMask(QString::fromLatin1(kTimeMask));
        edit.Text->setToolTip(QStringLiteral("Delay time in Measures:Beats:Ticks"));
        edit.Text->setStyleSheet(QStringLiteral("QLineEdit { color: aqua; background: black; font-weight: bold; }"));
        // Routes the text field's focus and key events through eventFilter.
        edit.Text->installEventFilter(this);
        edit.UpDown = upDown(box, upDownName);
        boxLayout->addWidget(edit.Text);
        boxLayout->addWidget(edit.UpDown);
        setupLayout->addWidget(box, row, 1);
        // textEdited fires only for user edits, not for setText, so this handler needs no Filling
        // check.
        connect(edit.Text, &QLineEdit::textEdited, this, [this, &edit] { DelayTextChange(edit); });
        // valueChanged also fires when ShowDelay or FormShow call setValue; the Filling check
        // keeps that from being stored back as a user change.
        connect(edit.UpDown, qOverload<int>(&QSpinBox::valueChanged), this, [this, &edit] {
            if (!Filling)
                DelayUpDownClick(edit);
        });
        return boxLayout;
    };
    // The returned layout lets the Quantise button sit in the same row as the delay.
    QHBoxLayout* delayLayout = delayGroup("Delay", "txtStart", "UDDelay", DelayEdit, &TThemeEvent::Delay, 0);
    BaseDuration = new kvplugin::TDurationButton(setup, kvplugin::kBaseDurations, kvplugin::kBaseDurationCount,
                                                 kvplugin::kQuarterNoteImage, false);
    BaseDuration->setObjectName(QStringLiteral("BaseDuration"));
    BaseDuration->setText(QStringLiteral("Quantise"));
    BaseDuration->setToolTip(QStringLiteral("Delay Time Quantisation"));
    BaseDuration->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A chosen duration sets the step of both up-downs and the section's quantum together.
    BaseDuration->OnChoose = [this](int ticks) {
        DelayEdit.UpDown->setSingleStep(ticks);
        RangeEdit.UpDown->setSingleStep(ticks);
        auto lock = Parms.LockSections();
        Section.DelayQuantum = int16_t(ticks);
    };
    delayLayout->addWidget(BaseDuration);
    delayGroup("Delay Variability Range", "txtRange", "UDRange", RangeEdit, &TThemeEvent::DelayRange, 1);

    auto* switches = new QHBoxLayout;
    auto* mirrorBox = new QGroupBox(QStringLiteral("Mirror"), setup);
    auto* mirrorLayout = new QHBoxLayout(mirrorBox);
    MirrorBtn = toggle(mirrorBox, "MirrorBtn");
    // Read-only display that follows UDMirror; it shows the axis even while mirroring is off.
    Mirror = new QLineEdit(QStringLiteral("64"), mirrorBox);
    Mirror->setObjectName(QStringLiteral("Mirror"));
    Mirror->setReadOnly(true);
    UDMirror = new QSpinBox(mirrorBox);
    UDMirror->setObjectName(QStringLiteral("UDMirror"));
    UDMirror->setRange(32, 96);
    UDMirror->setValue(64);
    UDMirror->setFixedWidth(20);
    mirrorLayout->addWidget(MirrorBtn);
    mirrorLayout->addWidget(Mirror);
    mirrorLayout->addWidget(UDMirror);
    auto* invertBox = new QGroupBox(QStringLiteral("Invert"), setup);
    auto* invertLayout = new QHBoxLayout(invertBox);
    InvertBtn = toggle(invertBox, "InvertBtn");
    invertLayout->addWidget(InvertBtn);
    switches->addWidget(invertBox);
    switches->addWidget(mirrorBox);
    setupLayout->addLayout(switches, 2, 1);
    connect(MirrorBtn, &QPushButton::clicked, this, &TThemeForm::MirrorBtnClick);
    connect(InvertBtn, &QPushButton::clicked, this, &TThemeForm::InvertBtnClick);
    // The display follows the up-down even while filling, so FormShow's setValue shows up. The
    // axis is written to the section only for a user change.
    connect(UDMirror, qOverload<int>(&QSpinBox::valueChanged), this, [this](int position) {
        Mirror->setText(QString::number(position));
        if (Filling)
            return;
        auto lock = Parms.LockSections();
        Section.MirrorAxis = int16_t(position);
    });

    auto* variablesLayout = new QVBoxLayout(variables);
    // Adds one captioned range control to the Variables page and returns it.
    auto rangeGroup = [&](const char* caption, const char* name) {
        auto* box = new QGroupBox(QString::fromLatin1(caption), variables);
        auto* boxLayout = new QVBoxLayout(box);
        auto* range = new TDataRange(box);
        range->setObjectName(QString::fromLatin1(name));
        range->setToolTip(QString::fromLatin1(kRangeHint));
        range->setMinimumHeight(48);
        boxLayout->addWidget(range);
        variablesLayout->addWidget(box);
        return range;
    };
    DataRange3 = rangeGroup("Imitation Accuracy (%)", "DataRange3");
    DataRange1 = rangeGroup("Transpose", "DataRange1");
    // The range writes the record's set, default and current values and the
    // section's own.
    auto wireRange = [this](TDataRange* range, TCanonVariable variable, int16_t TThemeEvent::*high,
                            int16_t TThemeEvent::*low, int16_t TThemeEvent::*start) {
        // The variable and member pointers are captured by value, so one lambda serves either
        // range. Values are narrowed to int16_t for the section's fields.
        range->OnRangeChange = [this, variable, high, low](TDataRange* r) {
            auto lock = Parms.LockSections();
            TVariablePropertiesEx& v = Parms.Record(variable);
            v.SetHigh = v.DefaultHigh = v.High = r->High;
            v.SetLow = v.DefaultLow = v.Low = r->Low;
            Section.*high = int16_t(r->High);
            Section.*low = int16_t(r->Low);
        };
        range->OnStartChange = [this, variable, start](TDataRange* r) {
            auto lock = Parms.LockSections();
            TVariablePropertiesEx& v = Parms.Record(variable);
            v.SetStart = v.DefaultStart = r->Start;
            Section.*start = int16_t(r->Start);
        };
    };
    wireRange(DataRange3, cvAccuracy, &TThemeEvent::AccuracyHigh, &TThemeEvent::AccuracyLow,
              &TThemeEvent::AccuracyStart);
    wireRange(DataRange1, cvTranspose, &TThemeEvent::TransposeHigh, &TThemeEvent::TransposeLow,
              &TThemeEvent::TransposeStart);

    // Ok ends the dialog with result 1 through done, which also stores the name.
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("CloseBtn"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    layout->addWidget(ok, 0, Qt::AlignRight);
    // Filling here gives the widgets values before the first show; showEvent fills them again so a
    // reopened form reflects the tree as it is then.
    FormShow();
}

void TThemeForm::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Filling stays true throughout so that handlers set off by the widget updates below store
// nothing. Candidates are gathered before FollowLeads and the lock is taken only after it. The
// lock is then held until return, across every Section read.
void TThemeForm::FormShow()
{
    Filling = true;
    Meter = kvplugin::RootMeter(&Parms);
    Tracks = Parms.CompositionTracks();
    const std::vector<TAbstrParameters*> candidates = Parms.Candidates();
    Parms.FollowLeads();
    auto lock = Parms.LockSections();
    Parms.ResolveLead(Section, candidates);
    TracksList->clear();
    // Tracks come in tree order and listing stops at the first track inside the canon, so only
    // tracks placed before the canon are offered as leads.
    for (TAbstrParameters* track : Tracks) {
        if (Parms.HoldsTrack(track))
            break;
        TAbstrMusicObject* object = track->GetOwner();
        auto* item = new QListWidgetItem(object ? object->GetName() : QString(), TracksList);
        item->setData(Qt::UserRole, QVariant::fromValue<void*>(track));
        if (track == Section.Lead)
            TracksList->setCurrentItem(item);
    }
    // With no current item (no lead, or a lead not listed) the first listed track becomes the
    // lead; it is Tracks.front() because the list is built from the start of Tracks.
    if (TracksList->count() > 0 && !TracksList->currentItem()) {
        TracksList->setCurrentRow(0);
        Section.SetLead(Tracks.front());
    }
    EventName->setText(Section.Name);
    ColorPanel->SetColor(Section.Color);
    // A section's start beyond the up-downs' reach stops them at their top.
    const int top = std::clamp(Section.Time, 0, kUpDownLimit);
    // For example, a section starting at tick 40000 limits both up-downs to 32767. The text still
    // shows the full stored delay, because ShowDelay writes the text from ticks itself.
    for (TDelayEdit* edit : {&DelayEdit, &RangeEdit}) {
        edit->UpDown->setMaximum(top);
        ShowDelay(*edit, Section.*(edit->Field));
    }
    BaseDuration->ShowValue(Section.DelayQuantum);
    // An axis of 0 means mirroring is off; when it is off, UDMirror keeps its previous value for
    // the next time it is turned on.
    const bool mirrored = Section.MirrorAxis > 0;
    MirrorBtn->setChecked(mirrored);
    MirrorBtn->setText(mirrored ? QStringLiteral("Off") : QStringLiteral("On"));
    Mirror->setEnabled(mirrored);
    UDMirror->setEnabled(mirrored);
    if (mirrored)
        UDMirror->setValue(Section.MirrorAxis);
    InvertBtn->setChecked(Section.Invert > 0);
    InvertBtn->setText(Section.Invert > 0 ? QStringLiteral("Off") : QStringLiteral("On"));
    // Bounds and step come from the variable's record, while start, high and low come from the
    // section.
    auto fillRange = [this](TDataRange* range, const TVariablePropertiesEx& v, int start, int high, int low) {
        range->Start = start;
        range->Min = v.Minimum;
        range->Max = v.Maximum;
        range->High = high;
        range->Low = low;
        range->IsPitch = false;
        range->Quanta = v.Step;
        range->Reload();
    };
    fillRange(DataRange3, Parms.Record(cvAccuracy), Section.AccuracyStart, Section.AccuracyHigh, Section.AccuracyLow);
    fillRange(DataRange1, Parms.Record(cvTranspose), Section.TransposeStart, Section.TransposeHigh,
              Section.TransposeLow);
    Filling = false;
}

// Saves and restores Filling so a call made from FormShow leaves filling on. The setValue below
// then causes no store back.
void TThemeForm::ShowDelay(TDelayEdit& edit, int ticks)
{
    const bool was = Filling;
    Filling = true;
    // Zeros stand in the blanks only while the text is being typed in.
    const QString text = kvplugin::MeasureTimeText(ticks, Meter);
    edit.Text->setText(focusWidget() == edit.Text ? zeroFilled(text) : text);
    // QSpinBox clamps to its maximum, so the up-down may show less than the text does.
    edit.UpDown->setValue(ticks);
    Filling = was;
}

void TThemeForm::DelayTextChange(TDelayEdit& edit)
{
    // The text leaves out the blanks; the time is read by its places, as shown.
    const int ticks = ParseDelayText(edit.Text->displayText(), Meter);
    {
        auto lock = Parms.LockSections();
        Section.*(edit.Field) = ticks;
    }
    // Typing goes on where it was.
    const int cursor = edit.Text->cursorPosition();
    ShowDelay(edit, ticks);
    edit.Text->setCursorPosition(cursor);
}

// Stores the up-down's value and rewrites the text to match it.
void TThemeForm::DelayUpDownClick(TDelayEdit& edit)
{
    const int ticks = edit.UpDown->value();
    {
        auto lock = Parms.LockSections();
        Section.*(edit.Field) = ticks;
    }
    ShowDelay(edit, ticks);
}

// Enter takes the focus away and stores the text; arrows, digits and the
// Tab keys pass; every other key is swallowed.
bool TThemeForm::eventFilter(QObject* watched, QEvent* event)
{
    // Focus events are only acted on and then passed along to QDialog; key presses on a delay
    // field are the only events this filter consumes.
    for (TDelayEdit* edit : {&DelayEdit, &RangeEdit}) {
        if (watched == edit->Text && event->type() == QEvent::FocusIn)
            edit->Text->setText(zeroFilled(edit->Text->displayText()));
        if (watched == edit->Text && event->type() == QEvent::FocusOut)
            DelayTextChange(*edit);
        if (watched != edit->Text || event->type() != QEvent::KeyPress)
            continue;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Consuming Enter here also keeps it from reaching the dialog's default Ok button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            edit->Text->clearFocus();
            DelayTextChange(*edit);
            return true;
        }
        // Tab and Shift+Tab move between the form's controls, as they do
        // before any key reaches a control of a Windows form.
        const bool passes = key == Qt::Key_Left || key == Qt::Key_Right || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
                            key == Qt::Key_Tab || key == Qt::Key_Backtab;
        // Backspace and Delete are swallowed too, so a time is changed by typing digits over its
        // places.
        return !passes;
    }
    return QDialog::eventFilter(watched, event);
}

// Turning mirroring on takes the up-down's current axis; turning it off stores 0.
void TThemeForm::MirrorBtnClick(bool down)
{
    MirrorBtn->setText(down ? QStringLiteral("Off") : QStringLiteral("On"));
    Mirror->setEnabled(down);
    UDMirror->setEnabled(down);
    auto lock = Parms.LockSections();
    Section.MirrorAxis = down ? int16_t(UDMirror->value()) : int16_t(0);
}

// The section keeps invert as 1 or 0.
void TThemeForm::InvertBtnClick(bool down)
{
    InvertBtn->setText(down ? QStringLiteral("Off") : QStringLiteral("On"));
    auto lock = Parms.LockSections();
    Section.Invert = down ? 1 : 0;
}

// Each list item carries its track pointer under Qt::UserRole, as set in FormShow.
void TThemeForm::TracksListClick()
{
    QListWidgetItem* item = TracksList->currentItem();
    if (!item)
        return;
    auto lock = Parms.LockSections();
    Section.SetLead(static_cast<TAbstrParameters*>(item->data(Qt::UserRole).value<void*>()));
}

// The name is written to the section only here, not on each keystroke.
void TThemeForm::StoreName()
{
    auto lock = Parms.LockSections();
    Section.Name = kvAsStored(EventName->text());
}

// Closing through the window frame stores the name as Ok does.
void TThemeForm::closeEvent(QCloseEvent* event)
{
    StoreName();
    QDialog::closeEvent(event);
}

// Every end through done, Ok included, stores the name before the dialog closes.
void TThemeForm::done(int result)
{
    StoreName();
    QDialog::done(result);
}

}  // namespace kvcanon
