// The rhythm event editor: see algoprmsform.h.
#include "algoprmsform.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "abstrmusicobject.h"
#include "algoparms.h"
#include "ansitext.h"
#include "attackgridview.h"
#include "kvalgoform.h"
#include "kvsectionparms.h"
#include "storabletext.h"

namespace kvrhythm {

const char* const kAboutText = "Rhythm v1.22";

namespace {

constexpr int32_t kMarkColour = 0x808000;  // teal
constexpr int kLeastLength = 1;

}  // namespace

TAlgoParmsForm::TAlgoParmsForm(TAlgoParms* parms, TRhythm* event) : Parms(parms), Event(event)
{
    setObjectName(QStringLiteral("AlgoParmsForm"));
    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    QMenu* columns = menus->addMenu(QStringLiteral("Columns"));
    Clear1 = columns->addAction(QStringLiteral("Clear"));
    Clear1->setObjectName(QStringLiteral("Clear1"));
    connect(Clear1, &QAction::triggered, this, &TAlgoParmsForm::Clear1Click);
    kvplugin::AddHelpAndAbout(menus, parms, QLatin1String(kAboutText));

    Edit1 = new QLineEdit(QStringLiteral("Rhythm "), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(QStringLiteral("Row Count"));
    TStorableTextNote::Watch(Edit1);
    connect(Edit1, &QLineEdit::textEdited, this, &TAlgoParmsForm::Apply);
    layout->addWidget(Edit1);

    auto* box = new QGroupBox(QStringLiteral("Pattern Length"), this);
    box->setObjectName(QStringLiteral("GroupBox1"));
    auto* boxLayout = new QHBoxLayout(box);
    LengthBar = new QSlider(Qt::Horizontal, box);
    LengthBar->setObjectName(QStringLiteral("LengthBar"));
    LengthBar->setRange(kLeastLength, TAttackGrid::kMaxColumns);
    LengthBar->setTickPosition(QSlider::TicksBelow);
    LengthBar->setTickInterval(4);
    LengthBar->setValue(8);
    LengthLabel = new QLabel(QStringLiteral("8"), box);
    LengthLabel->setObjectName(QStringLiteral("LengthLabel"));
    LengthLabel->setMinimumWidth(24);
    LengthLabel->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(LengthBar, 1);
    boxLayout->addWidget(LengthLabel);
    connect(LengthBar, &QSlider::valueChanged, this, &TAlgoParmsForm::LengthBarChange);
    layout->addWidget(box);

    StringGrid = new TAttackGridView;
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    StringGrid->setToolTip(QStringLiteral("Right Click for Options"));
    StringGrid->MarkShape = TAttackGridView::TMarkShape::Band;
    StringGrid->MarkColor = kvWindowsColor(kMarkColour);
    StringGrid->SetPattern({8}, kLeastLength);
    connect(StringGrid, &TAttackGridView::Changed, this, &TAlgoParmsForm::Apply);
    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("GridArea"));
    area->setWidget(StringGrid);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setMinimumHeight(StringGrid->height() + 24);
    layout->addWidget(area, 1);

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    // The event holds every edit already: see closeEvent.
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    // The window is no dialog: Enter stores and closes as "Ok" does.
    kvplugin::GiveDialogKeys(this, ok);
    resize(420, 240);
}

void TAlgoParmsForm::showEvent(QShowEvent* event)
{
    // A window brought back from the task bar keeps the user's edits.
    if (!event->spontaneous()) {
        Edit1->setText(Event->Name);
        LoadGrid();
    }
    QWidget::showEvent(event);
}

void TAlgoParmsForm::LoadGrid()
{
    // The grid shows the lengths as the event holds them, the bar widened to
    // a total past its usual 64. An event without lengths opens as one cell.
    Held = Parms->DurationsOf(Event);
    const int most = TAttackGrid::MostColumnsFor(Held);
    StringGrid->SetPattern(Held, kLeastLength, most);
    const QSignalBlocker quiet(LengthBar);
    LengthBar->setRange(kLeastLength, most);
    LengthBar->setValue(StringGrid->Grid().Columns());
    LengthLabel->setText(QString::number(LengthBar->value()));
    Shown = StringGrid->Pattern();
}

// Only the user's change reaches the event: a grid as it was laid out (an
// event without lengths, an entry below 1, a total past the grid) gives the
// event the lengths it held, so an edit taken back leaves them as stored.
bool TAlgoParmsForm::StoreGrid()
{
    const std::vector<int16_t> pattern = StringGrid->Pattern();
    return Parms->StoreDurations(Event, pattern != Shown ? pattern : Held);
}

// The form is modeless: its edits come after the view's command that opened
// it, so it marks the composition changed itself, at each edit. The name is
// kept as the file will hold it (the note beside the box says so).
void TAlgoParmsForm::Apply()
{
    const bool lengths = StoreGrid();
    const bool name = Parms->StoreName(Event, kvAsStored(Edit1->text()));
    if (lengths || name)
        MarkCompositionChanged(Parms->GetOwner());
}

void TAlgoParmsForm::LengthBarChange(int position)
{
    LengthLabel->setText(QString::number(position));
    StringGrid->SetColumns(position);
    Apply();
}

void TAlgoParmsForm::Clear1Click()
{
    StringGrid->SetPattern({int16_t(StringGrid->Grid().Columns())}, kLeastLength, StringGrid->Grid().MostColumns());
    Apply();
}

// The event holds every edit already; storing once more keeps every way of
// closing alike, whatever a closing key did to the form first.
void TAlgoParmsForm::closeEvent(QCloseEvent* event)
{
    Apply();
    Parms->EditorClosed(this);
    QWidget::closeEvent(event);
}

}  // namespace kvrhythm
