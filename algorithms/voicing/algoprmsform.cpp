// The fixed voicing editor: see algoprmsform.h.
#include "algoprmsform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "abstrcompenv.h"
#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "abstrmusicobject.h"
#include "algoparms.h"
#include "datarange.h"
#include "keyboardgrid.h"
#include "kvalgoform.h"
#include "kvmessages.h"
#include "ansitext.h"
#include "storabletext.h"

namespace kvvoicing {

// Shown by the About menu item.
const char* const kAboutText = "Fixed Voicing Module v5.0";

namespace {

constexpr int kCheckedPitch = 64;  // what a track switched on sounds first
// The grid is scrolled to this column at the first activation only.
constexpr int kFirstLeftColumn = 48;
// The highest pitch a chord tone may reach, and the top of the range hover labels and previews
// accept.
constexpr int kTopPitch = 127;

// The index in this list is the root stored in Voicing->Root, 0 to 11, and is added in semitones
// when a chord is applied.
const char* const kRoots[12] = {"C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B"};

// A null text leaves the button to its icon.
QToolButton* toolButton(QWidget* parent, const char* name, const char* text, const char* hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    if (text)
        button->setText(QLatin1String(text));
    button->setToolTip(QLatin1String(hint));
    return button;
}

QPushButton* pushButton(QWidget* parent, const char* name, const char* text, const char* hint = nullptr)
{
    auto* button = new QPushButton(QLatin1String(text), parent);
    button->setObjectName(QLatin1String(name));
    if (hint)
        button->setToolTip(QLatin1String(hint));
    return button;
}

}  // namespace

// A negative pitch is named as 0; the octave is pitch / 12, so 61 takes the second name of the
// sharps table and octave 5.
QString PitchName(int pitch)
{
    const int p = std::max(0, pitch);
    return QLatin1String(TDataRange::NoteNameSharps[p % 12]) + QString::number(p / 12);
}

QString PitchLabel(int pitch) { return QString::number(pitch) + QStringLiteral(" : ") + PitchName(pitch); }

// The form is a top-level window without a parent; the object that opens it sets delete-on-close,
// so closing frees it. The widgets are built first and connected at the end.
TAlgoParmsForm::TAlgoParmsForm(TAlgoParms* parms, TVoicing* voicing)
    : QWidget(nullptr, Qt::Window), Parms(parms), Voicing(voicing)
{
    setWindowTitle(QStringLiteral("Fixed Voicings"));
    resize(478, 331);
    setMinimumSize(478, 242);
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    menus->addAction(QStringLiteral("Help"))->setObjectName(QStringLiteral("HelpItem"));
    QAction* about = menus->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("AboutItem"));
    connect(about, &QAction::triggered, this, [] { kvShowMessage(QLatin1String(kAboutText)); });
    layout->setMenuBar(menus);

    auto* top = new QHBoxLayout;
    VoiceName = new QLineEdit(this);
    VoiceName->setObjectName(QStringLiteral("VoiceName"));
    TStorableTextNote::Watch(VoiceName);
    connect(VoiceName, &QLineEdit::textEdited, this, &TAlgoParmsForm::StoreName);
    VoiceName->setFixedWidth(201);
    ColorPanel = new kvplugin::TColorPanel(this);
    ColorPanel->setToolTip(QStringLiteral("Display Color"));
    ColorPanel->SetColor(kVoicingColor);
    SelectAll = pushButton(this, "SelectAll", "All");
    PreviewBtn = toolButton(this, "PreviewBtn", nullptr, "Preview chord");
    PreviewBtn->setIcon(QIcon(QPixmap(QStringLiteral(":/voicing/PREVIEW"))));
    DownBtn = toolButton(this, "DownBtn", "-12", "Preview chord");
    UpBtn = toolButton(this, "UpBtn", "+12", "Preview chord");
    top->addWidget(VoiceName);
    top->addWidget(ColorPanel);
    top->addWidget(SelectAll);
    top->addStretch();
    top->addWidget(PreviewBtn);
    top->addWidget(DownBtn);
    top->addWidget(UpBtn);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    TracksList = new QListWidget(this);
    TracksList->setObjectName(QStringLiteral("TracksList"));
    TracksList->setToolTip(QStringLiteral("Track Starting Pitches"));
    TracksList->setFixedWidth(201);
    TracksList->setUniformItemSizes(true);
    TracksList->setTextElideMode(Qt::ElideNone);
    middle->addWidget(TracksList);
    auto* right = new QVBoxLayout;
    auto* labels = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("0: C 0"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setToolTip(QStringLiteral("Beginning pitch"));
    Label2 = new QLabel(QStringLiteral("0: C 0"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    labels->addWidget(Label1);
    labels->addStretch();
    labels->addWidget(Label2);
    right->addLayout(labels);
    Grid = new TKeyboardGrid(this);
    right->addWidget(Grid);
    auto* chords = new QGroupBox(QStringLiteral("Chords"), this);
    chords->setObjectName(QStringLiteral("GroupBox1"));
    auto* chordRows = new QVBoxLayout(chords);
    auto* chordRow = new QHBoxLayout;
    auto* applyRow = new QHBoxLayout;
    chordRows->addLayout(chordRow);
    chordRows->addLayout(applyRow);
    RootCombo = new QComboBox(chords);
    RootCombo->setObjectName(QStringLiteral("RootCombo"));
    RootCombo->setToolTip(QStringLiteral("Select Chord Root"));
    for (const char* root : kRoots)
        RootCombo->addItem(QLatin1String(root));
    RootCombo->setMaxVisibleItems(12);
    ChordCombo = new QComboBox(chords);
    ChordCombo->setObjectName(QStringLiteral("ChordCombo"));
    ChordCombo->setToolTip(QStringLiteral("Select Chord Type"));
    ChordDown = pushButton(chords, "ChordDown", "Down", "Apply Chord Descending");
    ChordUp = pushButton(chords, "ChordUp", "Up", "Apply Chord Ascending");
    ChordRandom = pushButton(chords, "ChordRandom", "Random", "Apply Chord Pitches Randomly");
    chordRow->addWidget(RootCombo);
    chordRow->addWidget(ChordCombo, 1);
    applyRow->addWidget(ChordDown);
    applyRow->addWidget(ChordUp);
    applyRow->addWidget(ChordRandom);
    right->addWidget(chords);
    right->addStretch();
    middle->addLayout(right, 1);
    layout->addLayout(middle, 1);
    // This hidden list receives the database's chords; FormShow copies each into ChordCombo with
    // its id as item data.
    ChordList = new QListWidget(this);
    ChordList->setObjectName(QStringLiteral("ChordList"));
    ChordList->hide();
    CloseBtn = pushButton(this, "CloseBtn", "OK");
    CloseBtn->setDefault(true);
    layout->addWidget(CloseBtn, 0, Qt::AlignLeft);
    // The window is no dialog: Enter closes as the OK button does.
    kvplugin::GiveDialogKeys(this, CloseBtn);

    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    // The colour is written under the object's lock, the same one SaveToStream holds while it
    // reads the voicings.
    connect(ColorPanel, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t color) {
        {
            auto lock = Parms->LockSections();
            Voicing->Color = color;
        }
        MarkChanged();
    });
    // Ticking a box both changes the item and may click it, so TracksListClickCheck can run twice
    // for one click; the second call finds the pitch already 0 or already set and changes nothing
    // more.
    connect(TracksList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        TracksList->setCurrentItem(item);
        TracksListClickCheck(TracksList->row(item));
    });
    connect(TracksList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { TracksListClickCheck(TracksList->row(item)); });
    // A press starts a preview and the release ends it; for -12 and +12 the click that follows the
    // release shifts the octave.
    for (QToolButton* button : {PreviewBtn, DownBtn, UpBtn}) {
        connect(button, &QToolButton::pressed, this, [this, button] { PreviewPress(button); });
        connect(button, &QToolButton::released, this, &TAlgoParmsForm::PreviewRelease);
    }
    connect(DownBtn, &QToolButton::clicked, this, [this] { OctaveClick(-12); });
    connect(UpBtn, &QToolButton::clicked, this, [this] { OctaveClick(12); });
    connect(SelectAll, &QPushButton::clicked, this, [this] {
        // Signals are blocked so each tick does not go through TracksListClickCheck; a silent
        // track gets 64 and a sounding one keeps its pitch.
        const QSignalBlocker quiet(TracksList);
        for (int i = 0; i < TracksList->count(); ++i) {
            TracksList->item(i)->setCheckState(Qt::Checked);
            if (Parms->GetPitch(*Voicing, i) == 0)
                Parms->SetPitch(*Voicing, i, kCheckedPitch);
        }
        CurrentPitch = kCheckedPitch;
        RefreshTrackList();
        MarkChanged();
    });
    connect(Grid, &TKeyboardGrid::CellPressed, this, &TAlgoParmsForm::GridMouseDown);
    // A release on the grid ends the note its press started, whose pitch CurrentPitch still holds.
    connect(Grid, &TKeyboardGrid::Released, this, [this] { PreviewNoteOff(CurrentPitch); });
    connect(Grid, &TKeyboardGrid::Hovered, this, [this](int column) {
        if (column >= 0 && column <= kTopPitch)
            Label2->setText(PitchLabel(column));
    });
    connect(Grid, &TKeyboardGrid::LeftColumnChanged, this, [this](int column) {
        Label1->setText(PitchLabel(column));
        RefreshTrackList();
    });
    connect(ChordCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ChordComboChange(); });
    connect(ChordDown, &QPushButton::clicked, this, [this] { ApplyChord(coDown); });
    connect(ChordUp, &QPushButton::clicked, this, [this] { ApplyChord(coUp); });
    connect(ChordRandom, &QPushButton::clicked, this, [this] { ApplyChord(coRandom); });
}

TAlgoParmsForm::~TAlgoParmsForm() = default;

// A form shown without a window manager is never activated: the first
// show does what the first activation does.
void TAlgoParmsForm::showEvent(QShowEvent* event)
{
    // Shown makes this run on the first show only; later shows leave the form's state as it is.
    if (!Shown) {
        Shown = true;
        FormShow();
        FormActivate();
    }
    QWidget::showEvent(event);
}

void TAlgoParmsForm::FormShow()
{
    TAbstrFactory* factory = TKVParameters::d_factory;
    // A missing factory or controller leaves the form usable with preview switched off.
    IOController = factory ? factory->GetAudioController() : nullptr;
    PreviewBtn->setEnabled(IOController != nullptr);
    TAbstrDBConnect* db = factory ? factory->GetDataDBConnection() : nullptr;
    if (db)
        db->FillChordList(ChordList);
    Engine = factory ? factory->GetCompositionEngine() : nullptr;
    {
        // Signals are blocked while the combo is filled, so ChordComboChange runs once, after the
        // stored chord is chosen.
        const QSignalBlocker quiet(ChordCombo);
        ChordCombo->clear();
        for (int i = 0; i < ChordList->count(); ++i)
            ChordCombo->addItem(ChordList->item(i)->text(), ChordList->item(i)->data(Qt::UserRole));
        if (ChordCombo->count() > 0) {
            ChordCombo->setCurrentIndex(0);
            RootCombo->setCurrentIndex(0);
        }
        // The stored chord type is found by its id, whatever ids the
        // database hands out.
        if (Voicing->ChordID >= 0) {
            const int at = ChordCombo->findData(Voicing->ChordID);
            if (at >= 0) {
                ChordCombo->setCurrentIndex(at);
                if (Voicing->Root >= 0 && Voicing->Root < 12)
                    RootCombo->setCurrentIndex(Voicing->Root);
            }
        }
    }
    ChordComboChange();
    // Without an engine the pitch variable is 0.
    PitchVariable = Engine ? Engine->RegisterVariable(QStringLiteral("Pitch")) : 0;
    ColorPanel->SetColor(Voicing->Color);
    VoiceName->setText(Voicing->Name);
    Label1->setText(PitchLabel(0));
    // The tracks are rebuilt before the list is drawn, and the list and ShownTracks are emptied so
    // each line counts as new.
    Parms->RebuildTracks();
    {
        // Every line is then new: ticked by its track's pitch, none selected.
        const QSignalBlocker quiet(TracksList);
        TracksList->clear();
    }
    ShownTracks.clear();
    RefreshTrackList();
}

void TAlgoParmsForm::changeEvent(QEvent* event)
{
    // Losing activation also redraws, so the list follows changes made in other windows.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            RefreshTrackList();
    }
    QWidget::changeEvent(event);
}

void TAlgoParmsForm::FormActivate()
{
    // Only the first activation scrolls the grid; later ones keep the column the user scrolled to.
    if (FirstActivation) {
        FirstActivation = false;
        Grid->SetLeftColumn(kFirstLeftColumn);
    }
    RefreshTrackList();
}

// The form is modeless: the name is the voicing's as it is typed, so that a
// Save with the form open writes it and closing the project asks.
void TAlgoParmsForm::StoreName()
{
    // The name is compared after kvAsStored, so an edit giving the same stored text does not mark
    // the composition changed.
    bool renamed = false;
    {
        auto lock = Parms->LockSections();
        const QString name = kvAsStored(VoiceName->text());
        renamed = Voicing->Name != name;
        Voicing->Name = name;
    }
    if (renamed)
        MarkChanged();
}

void TAlgoParmsForm::closeEvent(QCloseEvent* event)
{
    // The name is stored before the form goes, and EditorForm is cleared so the voicing opens a
    // new form next time.
    StoreName();
    Voicing->EditorForm = nullptr;
    QWidget::closeEvent(event);
}

void TAlgoParmsForm::RefreshTrackList()
{
    // The list of tracks is the object's, read as the last RebuildTracks left it.
    const std::vector<TAbstrParameters*>& tracks = Parms->GetTracks();
    const QSignalBlocker quiet(TracksList);
    // The tracks may have changed under an open form: one line each again,
    // a line that now stands for another track ticked by that track's
    // pitch, and the selection staying with its track (or gone with it).
    const int selected = TracksList->currentRow();
    // A track counts as selected only when its row is both current and really selected.
    TAbstrParameters* selectedTrack =
        selected >= 0 && size_t(selected) < ShownTracks.size() && TracksList->item(selected)->isSelected()
            ? ShownTracks[size_t(selected)]
            : nullptr;
    // Rows are cut or added so there is one per track; new rows start unticked and are ticked
    // below from their pitch.
    while (TracksList->count() > int(tracks.size()))
        delete TracksList->takeItem(TracksList->count() - 1);
    while (TracksList->count() < int(tracks.size())) {
        auto* item = new QListWidgetItem(QStringLiteral(" "), TracksList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setSizeHint(QSize(item->sizeHint().width(), 18));
        item->setCheckState(Qt::Unchecked);
    }
    std::vector<int> marks;
    for (int i = 0; i < int(tracks.size()); ++i) {
        TAbstrMusicObject* owner = tracks[size_t(i)]->GetOwner();
        const QString name = owner ? owner->GetName() : QString();
        const int pitch = Parms->GetPitch(*Voicing, i);
        const QString note = pitch > 0 ? PitchName(pitch) : QStringLiteral(" -- ");
        if (pitch > 0)
            marks.push_back(pitch);
        QListWidgetItem* item = TracksList->item(i);
        // Only a row whose track changed is ticked from the pitch; a row showing the same track
        // keeps its tick as the user left it.
        if (size_t(i) >= ShownTracks.size() || ShownTracks[size_t(i)] != tracks[size_t(i)])
            item->setCheckState(pitch > 0 ? Qt::Checked : Qt::Unchecked);
        item->setText(QStringLiteral(" %1  %2 ").arg(note.leftJustified(6), name.leftJustified(30)));
    }
    // With ShownTracks [A, B, C] and B selected on row 1, a new list [B, C] drops row 2, ticks
    // rows 0 and 1 afresh and selects row 0.
    if (ShownTracks != tracks) {
        const auto at = std::find(tracks.begin(), tracks.end(), selectedTrack);
        if (selectedTrack && at != tracks.end()) {
            TracksList->setCurrentRow(int(at - tracks.begin()));
        } else {
            TracksList->setCurrentItem(nullptr);
            TracksList->clearSelection();
        }
        ShownTracks = tracks;
    }
    // Every sounding pitch is marked on the grid, CurrentPitch as the current one.
    Grid->SetMarks(marks, CurrentPitch);
}

void TAlgoParmsForm::TracksListClickCheck(int row)
{
    // Unticking silences the track and leaves no current pitch; ticking a silent track gives it
    // 64, and a track that sounded keeps its pitch.
    if (row >= 0 && row < TracksList->count()) {
        if (TracksList->item(row)->checkState() != Qt::Checked) {
            Parms->SetPitch(*Voicing, row, 0);
            CurrentPitch = -1;
        } else {
            if (Parms->GetPitch(*Voicing, row) == 0)
                Parms->SetPitch(*Voicing, row, kCheckedPitch);
            CurrentPitch = Parms->GetPitch(*Voicing, row);
        }
    }
    RefreshTrackList();
    // A row outside the list only redraws and marks nothing changed.
    if (row >= 0 && row < TracksList->count())
        MarkChanged();
}

void TAlgoParmsForm::GridMouseDown(int column, int)
{
    CurrentPitch = column;
    // The track is the one selected at the press, whatever the question for
    // the output (a modal window over this one) left selected.
    QListWidgetItem* item = TracksList->currentItem();
    const bool set = item && item->isSelected() && item->checkState() == Qt::Checked;
    const int track = set ? TracksList->row(item) : -1;
    // The output check may ask a question in a modal window, which is why the row was taken before
    // it.
    if (Output.Ready(IOController, TKVOutputCheck::askOnce))
        PreviewNoteOn(column);
    if (set)
        Parms->SetPitch(*Voicing, track, column);
    RefreshTrackList();
    if (set)
        MarkChanged();
}

void TAlgoParmsForm::OctaveClick(int by)
{
    // The press asked for an output and shifted already.
    if (ClickMade) {
        ClickMade = false;
        return;
    }
    ShiftOctave(by);
}

void TAlgoParmsForm::ShiftOctave(int by)
{
    for (int i = 0; i < TracksList->count(); ++i) {
        if (TracksList->item(i)->checkState() != Qt::Checked)
            continue;
        const int pitch = Parms->GetPitch(*Voicing, i);
        // Down shifts only pitches above 12, so none drops to 0 and turns silent; up shifts only
        // sounding pitches below 108, so none passes 119.
        if (by < 0 ? pitch > 12 : pitch != 0 && pitch < 108)
            Parms->SetPitch(*Voicing, i, pitch + by);
    }
    RefreshTrackList();
    MarkChanged();
}

void TAlgoParmsForm::ChordComboChange()
{
    // With no chord chosen nothing changes.
    const int at = ChordCombo->currentIndex();
    if (at < 0)
        return;
    ChordID = ChordCombo->itemData(at).toInt();
    TAbstrDBConnect* db = TKVParameters::d_factory ? TKVParameters::d_factory->GetDataDBConnection() : nullptr;
    if (db) {
        TPitchList pitches;
        // The chord's pitches are asked for with root 0; ApplyChord adds the root itself. Without
        // a database the former pitches stay.
        db->GetChordPitches(ChordID, 0, pitches);
        ChordPitches.assign(pitches.begin(), pitches.end());
    }
}

// A chord type without tones cannot voice a sounding track: the voicing
// stays as it was then; with no sounding track only the chord is kept.
void TAlgoParmsForm::ApplyChord(TChordOrder order)
{
    // A negative combo index counts as root C.
    const int root = std::max(0, RootCombo->currentIndex());
    const std::vector<TAbstrParameters*>& tracks = Parms->GetTracks();
    bool sounding = false;
    for (int i = 0; i < int(tracks.size()); ++i)
        sounding = sounding || Parms->GetPitch(*Voicing, i) > 0;
    // With no tones and no sounding track the loop below touches no track, so only the chord and
    // root are stored.
    if (ChordPitches.empty() && sounding)
        return;
    std::vector<int16_t> tones;
    if (order == coDown) {
        tones = ChordPitches;
    } else if (order == coUp) {
        tones.assign(ChordPitches.rbegin(), ChordPitches.rend());
    } else {
        std::vector<int16_t> left = ChordPitches;
        while (!left.empty()) {
            // Random draws the tones without repeats; min keeps the index inside the list whatever
            // KVRandom returns.
            const int k = std::min(Parms->KVRandom(int(left.size()) - 1), int(left.size()) - 1);
            tones.push_back(left[size_t(k)]);
            left.erase(left.begin() + k);
        }
    }
    size_t j = 0;
    for (int i = 0; i < int(tracks.size()); ++i) {
        if (Parms->GetPitch(*Voicing, i) <= 0)
            continue;
        TVariableProperties start;
        tracks[size_t(i)]->GetVariableValue(start, PitchVariable);
        // Each tone is placed in the octave of the track's start setting for Pitch, then raised by
        // the root: tone 4, start 50 and root 2 give 4 + 48 + 2 = 54.
        int pitch = tones[j] + 12 * (start.SetStart / 12) + root;
        // A pitch above 127 drops by octaves, so 130 becomes 118.
        while (pitch > kTopPitch)
            pitch -= 12;
        Parms->SetPitch(*Voicing, i, pitch);
        // Tones go round when tracks outnumber them: three tones over five sounding tracks give 0,
        // 1, 2, 0, 1.
        j = (j + 1) % tones.size();
    }
    {
        auto lock = Parms->LockSections();
        Voicing->ChordID = ChordID;
        Voicing->Root = int16_t(root);
    }
    RefreshTrackList();
    MarkChanged();
}

// The form is modeless: its edits come after the view's command that opened
// it, so it marks the composition changed itself.
void TAlgoParmsForm::MarkChanged() const { MarkCompositionChanged(Parms->GetOwner()); }

void TAlgoParmsForm::PreviewPress(QToolButton* button)
{
    // HeldPreview keeps the pitches sounded at the press, so the release ends those same notes
    // even if the voicing changed meanwhile.
    HeldPreview.clear();
    ClickMade = false;
    // Unlike a grid press, a button press asks again each time it finds no output ready.
    if (!Output.Ready(IOController, TKVOutputCheck::askAgain)) {
        if (Output.Asked()) {
            // The question took the release: the button goes up and -12 or
            // +12 shifts now; a release that still comes clicks nothing.
            TKVOutputCheck::LetUp(button);
            if (button == DownBtn || button == UpBtn) {
                ShiftOctave(button == DownBtn ? -12 : 12);
                ClickMade = true;
            }
        }
        return;
    }
    // Only sounding tracks are previewed.
    for (int i = 0; i < int(Parms->GetTracks().size()); ++i) {
        const int pitch = Parms->GetPitch(*Voicing, i);
        if (pitch > 0)
            HeldPreview.push_back(pitch);
    }
    for (int pitch : HeldPreview)
        PreviewNoteOn(pitch);
}

void TAlgoParmsForm::PreviewRelease()
{
    for (int pitch : HeldPreview)
        PreviewNoteOff(pitch);
    HeldPreview.clear();
}

// These are the MIDI note-on and note-off status bytes for channel 1.
void TAlgoParmsForm::PreviewNoteOn(int pitch) { SendPreview(0x90, pitch); }
void TAlgoParmsForm::PreviewNoteOff(int pitch) { SendPreview(0x80, pitch); }

void TAlgoParmsForm::SendPreview(uint8_t status, int pitch)
{
    // Refused, a release would ask for an output again.
    if (!IOController || Output.Refused() || pitch < 0 || pitch > kTopPitch)
        return;
    MidiEvent event;
    event.Time = 0xFFFFFFFFu;
    event.Status = status;
    event.Data1 = uint8_t(pitch);
    // The second data byte of the note message is its velocity, here 120.
    event.Data2 = 120;
    IOController->SendEvents(&event, 1, true);
}

}  // namespace kvvoicing
