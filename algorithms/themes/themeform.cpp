// The theme editor: see themeform.h.
#include "themeform.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "abstrmusicobject.h"
#include "ansitext.h"
#include "kvalgoform.h"
#include "kvmessages.h"
#include "themeparms.h"

namespace kvthemes {

namespace {

const char* const kCaption = "Thematic Sequence";
const char* const kNewThemeName = "New Theme";

QString trackName(TAbstrParameters* track)
{
    // A null track, or a track without an owner, gets an empty name.
    TAbstrMusicObject* owner = track ? track->GetOwner() : nullptr;
    return owner ? owner->GetName() : QString();
}

// A spin edit whose value the arrows change but no typing does.
QSpinBox* spinEdit(QWidget* parent, const char* name, int low, int high, int value)
{
    // Typing is blocked by making the spin box's line edit read-only. The box starts disabled and
    // is enabled only for an edited event.
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(low, high);
    spin->setValue(value);
    spin->findChild<QLineEdit*>()->setReadOnly(true);
    spin->setEnabled(false);
    return spin;
}

QToolButton* toggle(QWidget* parent, const char* name)
{
    // The button is checkable and starts disabled. Its text reads "On" while it is up and "Off"
    // while it is down.
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QStringLiteral("On"));
    button->setCheckable(true);
    button->setEnabled(false);
    return button;
}

QGroupBox* group(QWidget* parent, const char* title, std::initializer_list<QWidget*> controls)
{
    auto* box = new QGroupBox(QLatin1String(title), parent);
    auto* layout = new QHBoxLayout(box);
    for (QWidget* w : controls)
        layout->addWidget(w);
    return box;
}

}  // namespace

TThemeForm::TThemeForm(TThemeParms* parms) : QDialog(nullptr), Parms(parms)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    setFixedSize(283, 312);

    auto* menus = new QMenuBar(this);
    ThemeTracks = menus->addMenu(QStringLiteral("Tracks"));
    ThemeTracks->setObjectName(QStringLiteral("ThemeTracks"));
    kvplugin::AddHelpAndAbout(menus, parms, QString::fromLatin1(kAboutText));

    ThemeCombo = new kvplugin::TNameCombo(this);
    ThemeCombo->setObjectName(QStringLiteral("ThemeCombo"));
    ColorPanel = new kvplugin::TColorPanel(this);
    NewTheme = new QToolButton(this);
    NewTheme->setObjectName(QStringLiteral("NewTheme"));
    NewTheme->setText(QStringLiteral("New"));
    DeleteTheme = new QToolButton(this);
    DeleteTheme->setObjectName(QStringLiteral("DeleteTheme"));
    DeleteTheme->setText(QStringLiteral("Delete"));
    Transpose = spinEdit(this, "Transpose", -24, 24, 0);
    InvertBtn = toggle(this, "InvertBtn");
    Mirror = spinEdit(this, "Mirror", 30, 90, 60);
    MirrorBtn = toggle(this, "MirrorBtn");
    CloseBtn = new QPushButton(QStringLiteral("Ok"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(ThemeCombo, 1);
    top->addWidget(ColorPanel);
    top->addWidget(NewTheme);
    top->addWidget(DeleteTheme);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->addLayout(top);
    layout->addWidget(group(this, "Transpose", {Transpose}));
    layout->addWidget(group(this, "Invert", {InvertBtn}));
    layout->addWidget(group(this, "Mirror", {Mirror, MirrorBtn}));
    layout->addStretch();
    layout->addLayout(bottom);

    // The controls are set before any signal is connected, so Select and setValue here write
    // nothing back. Only the direct handler calls below reach the object.
    if (Parms->ThemeCount() > 0)
        FillCombo();
    else
        NewThemeClick();
    CurrentThemeIndex = -1;
    // With at least one theme, the first one is current until the edited event names another.
    if (Parms->ThemeCount() > 0) {
        ThemeCombo->Select(0);
        CurrentThemeIndex = 0;
    }
    TThemeEventFields fields;
    // Transpose, invert and mirror are enabled only when an event is being edited. The Mirror spin
    // box stays disabled unless mirror is on.
    if (Parms->GetEditingFields(fields)) {
        Transpose->setEnabled(true);
        InvertBtn->setEnabled(true);
        MirrorBtn->setEnabled(true);
        Transpose->setValue(fields.Transpose);
        if (fields.Invert >= 1) {
            InvertBtn->setChecked(true);
            // setChecked does not emit clicked, so the handler is called directly to set the text.
            // It also writes 1 back to the event.
            InvertBtnClick(true);
        }
        if (fields.Mirror >= 1) {
            Mirror->setEnabled(true);
            // For example, a stored mirror of 72 enables the spin box at 72, presses the button,
            // and MirrorBtnClick writes 72 back.
            Mirror->setValue(fields.Mirror);
            MirrorBtn->setChecked(true);
            MirrorBtnClick(true);
        }
        if (fields.Theme >= 0) {
            ThemeCombo->Select(fields.Theme);
            CurrentThemeIndex = fields.Theme;
        }
    }

    connect(ThemeCombo, qOverload<int>(&QComboBox::activated), this, &TThemeForm::ThemeComboClick);
    connect(ThemeCombo, &kvplugin::TNameCombo::keyReleased, this, &TThemeForm::ThemeComboKeyUp);
    connect(ColorPanel, &kvplugin::TColorPanel::ColorChosen, this, &TThemeForm::ColorPanelChosen);
    connect(NewTheme, &QToolButton::clicked, this, &TThemeForm::NewThemeClick);
    connect(DeleteTheme, &QToolButton::clicked, this, &TThemeForm::DeleteThemeClick);
    // valueChanged fires on each arrow step, so transpose and mirror reach the edited event at
    // once.
    connect(Transpose, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int value) { Parms->SetEditingTranspose(value); });
    connect(Mirror, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int value) { Parms->SetEditingMirror(value); });
    connect(MirrorBtn, &QToolButton::clicked, this, &TThemeForm::MirrorBtnClick);
    connect(InvertBtn, &QToolButton::clicked, this, &TThemeForm::InvertBtnClick);
    // Ok ends through done, which gives the event its theme.
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(1); });
}

TThemeForm::~TThemeForm() = default;

void TThemeForm::Run() { kvExecModal(this); }

void TThemeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!Shown) {
        Shown = true;
        FormShow();
    }
}

void TThemeForm::FormShow()
{
    // The track menu is built on the first show only.
    ShowColour();
    TThemeEventFields fields;
    const bool editing = Parms->GetEditingFields(fields);
    const std::vector<TAbstrParameters*> tracks = Parms->GetTracks();
    for (size_t k = 0; k < tracks.size(); ++k) {
        QAction* item = ThemeTracks->addAction(trackName(tracks[k]));
        item->setCheckable(true);
        // A track the mask does not reach yet plays, as it will once the
        // mask is fitted to the tracks.
        item->setChecked(editing && (k >= fields.TrackMask.size() || fields.TrackMask[k]));
        // With no event being edited, every entry shows unchecked.
        item->setData(int(k));
        // setChecked above runs before this connect, so filling the menu writes no bits. Each
        // entry then writes only its own bit k.
        connect(item, &QAction::toggled, this, [this, k](bool on) { Parms->SetEditingMaskBit(int(k), on); });
    }
}

void TThemeForm::FillCombo()
{
    QStringList names;
    QString name;
    int32_t colour = 0;
    // Names are read until GetTheme fails at the first index past the list.
    for (int i = 0; Parms->GetTheme(i, name, colour); ++i)
        names << name;
    ThemeCombo->SetNames(names);
}

void TThemeForm::ShowColour()
{
    QString name;
    int32_t colour = 0;
    // An index outside the list, such as -1, leaves the panel's colour as it is.
    if (Parms->GetTheme(CurrentThemeIndex, name, colour))
        ColorPanel->SetColor(colour);
}

void TThemeForm::ThemeComboClick(int index)
{
    // A negative index from the box is ignored.
    if (index < 0)
        return;
    CurrentThemeIndex = index;
    ShowColour();
}

void TThemeForm::ThemeComboKeyUp()
{
    // No name is written until a theme is current.
    if (CurrentThemeIndex < 0)
        return;
    const QString text = ThemeCombo->currentText();
    Parms->RenameTheme(CurrentThemeIndex, kvAsStored(text));
    ThemeCombo->ReplaceItem(CurrentThemeIndex, text);
}

void TThemeForm::ColorPanelChosen(int32_t colour)
{
    // The colour goes to the current theme, which click, New and Delete keep matched to the box.
    Parms->SetThemeColour(CurrentThemeIndex, colour);
}

void TThemeForm::NewThemeClick()
{
    // The new theme becomes current with the default colour.
    const int index = Parms->AddTheme(QString::fromLatin1(kNewThemeName), kThemeColour);
    FillCombo();
    ThemeCombo->Select(index);
    CurrentThemeIndex = index;
    ShowColour();
}

void TThemeForm::DeleteThemeClick()
{
    // Refused with fewer than two entries or when DeleteTheme refuses. Afterwards the last theme
    // is current: deleting one of 3 selects index 1.
    if (ThemeCombo->count() < 2 || !Parms->DeleteTheme(ThemeCombo->SelectedIndex()))
        return;
    FillCombo();
    CurrentThemeIndex = ThemeCombo->count() - 1;
    ThemeCombo->Select(CurrentThemeIndex);
    ShowColour();
}

void TThemeForm::MirrorBtnClick(bool down)
{
    MirrorBtn->setText(QLatin1String(down ? "Off" : "On"));
    Mirror->setEnabled(down);
    // Mirror off writes 0 and on writes the spin value, so 0 means off, matching the test for 1 or
    // more in the constructor.
    Parms->SetEditingMirror(down ? Mirror->value() : 0);
}

void TThemeForm::InvertBtnClick(bool down)
{
    InvertBtn->setText(QLatin1String(down ? "Off" : "On"));
    // Invert is written as 1 when the button is down and 0 when it is up.
    Parms->SetEditingInvert(down ? 1 : 0);
}

// However the dialog ends, the event takes the theme the combo shows.
void TThemeForm::done(int result)
{
    // The current theme index is written before QDialog::done closes the dialog.
    Parms->SetEditingTheme(CurrentThemeIndex);
    QDialog::done(result);
}

}  // namespace kvthemes
