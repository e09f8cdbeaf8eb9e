// The texture editor: see texturesform.h.
#include "texturesform.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "abstrmusicobject.h"
#include "ansitext.h"
#include "kvalgoform.h"
#include "kvmessages.h"
#include "textureparms.h"

namespace kvtextures {

namespace {

const char* const kCaption = "Instrumental Textures";
const char* const kNewTexturePrefix = "New Texture ";

QString trackName(TAbstrParameters* track)
{
    // A null track, or a track without an owner, gets an empty name.
    TAbstrMusicObject* owner = track ? track->GetOwner() : nullptr;
    return owner ? owner->GetName() : QString();
}

}  // namespace

// The controls are only built here. FormShow fills them on the first show.
TTexturesForm::TTexturesForm(TTextureParms* parms) : QDialog(nullptr), Parms(parms)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    setFixedSize(321, 313);

    TextureCombo = new kvplugin::TNameCombo(this);
    TextureCombo->setObjectName(QStringLiteral("TextureCombo"));
    ColorPanel = new kvplugin::TColorPanel(this);
    ColorPanel->setToolTip(QStringLiteral("Display Color"));
    ColorPanel->SetDialogKeepsItsColour(true);
    NewTexture = new QToolButton(this);
    NewTexture->setObjectName(QStringLiteral("NewTexture"));
    NewTexture->setText(QStringLiteral("New"));
    DeleteTexture = new QToolButton(this);
    DeleteTexture->setObjectName(QStringLiteral("DeleteTexture"));
    DeleteTexture->setText(QStringLiteral("Delete"));
    TracksList = new QListWidget(this);
    TracksList->setObjectName(QStringLiteral("TracksList"));
    CloseBtn = new QPushButton(QStringLiteral("Ok"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(TextureCombo, 1);
    top->addWidget(ColorPanel);
    top->addWidget(NewTexture);
    top->addWidget(DeleteTexture);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(TracksList, 1);
    layout->addLayout(bottom);

    // QComboBox::activated fires only on the user's picks, so Select calls in this form do not
    // reach TextureComboClick.
    connect(TextureCombo, qOverload<int>(&QComboBox::activated), this, &TTexturesForm::TextureComboClick);
    connect(TextureCombo, &kvplugin::TNameCombo::keyReleased, this, &TTexturesForm::TextureComboKeyUp);
    connect(TextureCombo, &kvplugin::TNameCombo::focusLeft, this, &TTexturesForm::TextureComboExit);
    // itemChanged also fires on check changes. Every fill below is wrapped in a QSignalBlocker so
    // that filling never writes a mask back.
    connect(TracksList, &QListWidget::itemChanged, this, &TTexturesForm::TracksListClickCheck);
    connect(ColorPanel, &kvplugin::TColorPanel::ColorChosen, this, &TTexturesForm::ColorPanelChosen);
    connect(NewTexture, &QToolButton::clicked, this, &TTexturesForm::NewTextureClick);
    connect(DeleteTexture, &QToolButton::clicked, this, &TTexturesForm::DeleteTextureClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TTexturesForm::CloseBtnClick);
}

TTexturesForm::~TTexturesForm()
{
    // QDialog's destructor hides the window after this form's part is gone,
    // and the name box then loses the focus: it must not call back in here.
    TextureCombo->disconnect(this);
}

void TTexturesForm::Run() { kvExecModal(this); }

void TTexturesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs on the first show only.
    if (!Shown) {
        Shown = true;
        FormShow();
    }
}

void TTexturesForm::FillCombo()
{
    QStringList names;
    TTexture t;
    // Names are read until GetTexture fails at the first index past the list.
    for (int i = 0; Parms->GetTexture(i, t); ++i)
        names << t.Name;
    TextureCombo->SetNames(names);
}

void TTexturesForm::FormShow()
{
    if (Parms->TextureCount() == 0) {
        // NewTextureClick adds the first texture, fills the box and selects it.
        NewTextureClick();
    } else {
        FillCombo();
        TextureCombo->Select(0);
    }
    CurrentTextureIndex = -1;
    // The masks are fitted to the current tracks before the rows are built, so row k matches bit
    // k.
    Parms->ResizeMasks();
    {
        const QSignalBlocker quiet(TracksList);
        TracksList->clear();
        for (TAbstrParameters* track : Parms->GetTracks()) {
            auto* line = new QListWidgetItem(trackName(track), TracksList);
            line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
            line->setCheckState(Qt::Unchecked);
        }
    }
    // The texture of the edited event is shown when there is one; otherwise the first texture
    // stays selected.
    const int edited = Parms->EditingTextureIndex();
    if (edited >= 0)
        TextureCombo->Select(edited);
    ShowChecks();
    TTexture t;
    if (Parms->GetTexture(TextureCombo->SelectedIndex(), t))
        ColorPanel->SetColor(t.Colour);
}

void TTexturesForm::ShowChecks()
{
    TTexture t;
    if (!Parms->GetTexture(TextureCombo->SelectedIndex(), t))
        return;
    const QSignalBlocker quiet(TracksList);
    for (int i = 0; i < TracksList->count(); ++i) {
        // A row beyond the mask shows unchecked.
        const bool on = size_t(i) < t.TrackMask.size() && t.TrackMask[size_t(i)];
        TracksList->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void TTexturesForm::TracksListClickCheck(QListWidgetItem*)
{
    const int selected = TextureCombo->SelectedIndex();
    if (selected < 0 || selected >= Parms->TextureCount())
        return;
    // The whole mask is rebuilt from every row on each change, so its length is always the row
    // count.
    std::vector<bool> mask(size_t(TracksList->count()));
    for (int i = 0; i < TracksList->count(); ++i)
        mask[size_t(i)] = TracksList->item(i)->checkState() == Qt::Checked;
    Parms->SetTextureMask(selected, mask);
}

void TTexturesForm::TextureComboClick(int index)
{
    TTexture t;
    if (!Parms->GetTexture(index, t))
        return;
    ColorPanel->SetColor(t.Colour);
    CurrentTextureIndex = index;
    ShowChecks();
}

// Text typed into the box names the texture it shows: the one selected
// when the form opened, by New or Delete, or again on leaving the box, as
// well as one picked from the list. Else a name typed before a pick would
// be dropped without a word while the box shows it.
void TTexturesForm::TextureComboKeyUp()
{
    if (CurrentTextureIndex < 0 && TextureCombo->SelectedIndex() < 0)
        CurrentTextureIndex = TextureCombo->currentIndex();
    if (CurrentTextureIndex < 0)
        return;
    const QString text = TextureCombo->currentText();
    // The object stores the name through kvAsStored, while the box keeps the text as typed.
    Parms->RenameTexture(CurrentTextureIndex, kvAsStored(text));
    TextureCombo->ReplaceItem(CurrentTextureIndex, text);
}

void TTexturesForm::TextureComboExit()
{
    if (CurrentTextureIndex < 0)
        return;
    // Leaving the box selects the texture whose name was edited and ends name editing.
    TextureCombo->Select(CurrentTextureIndex);
    CurrentTextureIndex = -1;
}

void TTexturesForm::ColorPanelChosen(int32_t colour)
{
    // The colour goes to the selected texture; an index outside the list is ignored by the object.
    Parms->SetTextureColour(TextureCombo->SelectedIndex(), colour);
}

void TTexturesForm::NewTextureClick()
{
    const int count = Parms->TextureCount();
    // The count before adding numbers the name: with 2 textures, the new one is "New Texture 2" at
    // index 2.
    const int index =
        Parms->AddTexture(QString::fromLatin1(kNewTexturePrefix) + QString::number(count), kTextureColour);
    ColorPanel->SetColor(kTextureColour);
    FillCombo();
    TextureCombo->Select(index);
    CurrentTextureIndex = -1;
    ShowChecks();
}

// The indexes after the deleted texture move down: no name is being edited
// afterwards.
void TTexturesForm::DeleteTextureClick()
{
    // DeleteTexture refuses the last remaining texture and an index outside the list, and the form
    // then stays as it is.
    if (!Parms->DeleteTexture(TextureCombo->SelectedIndex()))
        return;
    CurrentTextureIndex = -1;
    FillCombo();
    // After a deletion, the first texture is shown with its checks and colour.
    TextureCombo->Select(0);
    ShowChecks();
    TTexture t;
    if (Parms->GetTexture(0, t))
        ColorPanel->SetColor(t.Colour);
}

void TTexturesForm::CloseBtnClick()
{
    // The texture whose name was being edited wins over the box's selection. With neither, the
    // event keeps its texture, and done(1) closes the dialog either way.
    const int chosen = CurrentTextureIndex >= 0 ? CurrentTextureIndex : TextureCombo->SelectedIndex();
    if (chosen >= 0)
        Parms->SetEventTexture(Parms->GetEditingEvent(), chosen);
    done(1);
}

}  // namespace kvtextures
