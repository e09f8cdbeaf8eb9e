// The progression editors' shared frame: see kvprogressionform.h.
#include "kvprogressionform.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "kvalgoform.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "kvweightedchoices.h"
#include "storabletext.h"

namespace kvplugin {

// The form keeps references to `lock` and `algorithm` rather than copies, so the mutex and the
// algorithm must outlive it.
TProgressionForm::TProgressionForm(const TKVParameters* algorithm, std::recursive_mutex& lock, const QString& caption,
                                   int width, int height, const QString& rootPage)
    : QDialog(nullptr), Lock(lock), Algorithm(algorithm)
{
    setWindowTitle(caption);
    setFixedSize(width, height);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    EventName = new QLineEdit;
    EventName->setObjectName(QStringLiteral("EventName"));
    TStorableTextNote::Watch(EventName);
    // The name field takes the tooltip background as its base colour, so it stands apart from the
    // tab pages.
    QPalette info = EventName->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    EventName->setPalette(info);
    ColorPanel = new TColorPanel;
    // The chosen colour goes into the event only under the lock, so a run reading the event never
    // sees a half-written colour.
    connect(ColorPanel, &TColorPanel::ColorChosen, this, [this](int32_t c) {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        SetColour(c);
    });
    CloseBtn = new QPushButton(QStringLiteral("Ok"));
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    // close() passes through closeEvent, so "Ok" writes the form back just as the close box does.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);

    Tabs = new QTabWidget;
    // The tabs share the fixed width without scroll buttons.
    Tabs->setUsesScrollButtons(false);
    Tabs->tabBar()->setExpanding(false);
    Tabs->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 6px; }"));
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    Roots = new TWeightedChoices(this);
    // Rows CB0..CB7 take grid rows 0 to 7, each with a matching SB and L name, which leaves row 8
    // free for the Random button below them.
    for (int i = 0; i < 8; ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(kRootStepCaptions[i]));
        box->setObjectName(QStringLiteral("CB%1").arg(i));
        Roots->Add(box, QStringLiteral("SB%1").arg(i), QStringLiteral("L%1").arg(i), grid, i);
    }
    // The lock covers only the change to the event. Marking the row is a widget change, so it is
    // made after the guard has been released.
    Roots->OnRightRelease = [this](int row) {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock);
            SetStartRoot(int16_t(row));
        }
        Roots->MarkRow(row, kStartRootColour);
    };
    Random = NewSpeedButton(QStringLiteral("Random"), QStringLiteral("Random"));
    Random->setToolTip(QStringLiteral("Randomize Root Progression vector"));
    connect(Random, &QToolButton::clicked, this, [this] { Roots->Randomize(*Algorithm, kRootRandomThresholds); });
    grid->addWidget(Random, 8, 0);
    Tabs->addTab(page, rootPage);

    // The menu bar exists before any subclass calls AddOption or AddHelpAndAbout, because both of
    // them add to Menus or Options.
    Menus = new QMenuBar(this);
    Options = Menus->addMenu(QStringLiteral("Options"));

    auto* top = new QHBoxLayout;
    top->addWidget(EventName, 1);
    top->addWidget(ColorPanel);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(Menus);
    layout->addLayout(top);
    layout->addWidget(Tabs, 1);
    layout->addLayout(bottom);
}

TProgressionForm::~TProgressionForm() = default;

void TProgressionForm::Run() { kvExecModal(this); }

QAction* TProgressionForm::AddOption(QActionGroup* group, const char* name, const char* caption,
                                     std::function<void()> chosen)
{
    // Each item is checkable. A QActionGroup is exclusive by default, so grouped items act as
    // radio choices, and ungrouped items toggle on their own.
    QAction* a = Options->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    if (group)
        group->addAction(a);
    // `chosen` is copied into the slot, and it runs under the lock each time the item is
    // triggered.
    connect(a, &QAction::triggered, this, [this, chosen] {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        chosen();
    });
    return a;
}

// A release, a missing factory or a missing database returns a default TFVChord. Otherwise each
// interval keeps only its low byte, so 263 (0x0107) is stored as 7.
TFVChord TProgressionForm::PickType(bool scale, bool pressed)
{
    TFVChord picked;
    TAbstrFactory* factory = TKVParameters::d_factory;
    TAbstrDBConnect* db = pressed && factory ? factory->GetDataDBConnection() : nullptr;
    if (!db)
        return picked;
    TPitchList intervals;
    if (scale)
        db->PickScale(factory, picked.Name, intervals);
    else
        db->PickChord(factory, picked.Name, intervals);
    for (int16_t i : intervals)
        picked.Intervals.push_back(uint8_t(i & 0xFF));
    return picked;
}

QString TProgressionForm::CaptionOf(const QString& name)
{
    // An empty name gives five spaces, and any other name is returned unchanged.
    return name.isEmpty() ? QStringLiteral("     ") : name;
}

void TProgressionForm::AddHelpAndAbout(const QString& aboutText) { kvplugin::AddHelpAndAbout(Menus, Algorithm, aboutText); }

// FormShow runs on the first show only. Shown is set first, so a later hide and show does not
// reload the event over the user's edits.
void TProgressionForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!Shown) {
        Shown = true;
        std::lock_guard<std::recursive_mutex> guard(Lock);
        FormShow();
    }
}

// The close box lands here. If the dialog is visible, QDialog's own closeEvent goes on to reject()
// and then done(), which is why the write-back is guarded.
void TProgressionForm::closeEvent(QCloseEvent* event)
{
    WriteBackOnce();
    QDialog::closeEvent(event);
}

// Escape, accept() and reject() arrive here, and each of them triggers the guarded write-back.
void TProgressionForm::done(int result)
{
    WriteBackOnce();
    QDialog::done(result);
}

void TProgressionForm::WriteBackOnce()
{
    // A form that was never shown never loaded the event, so it writes nothing back. Closed makes
    // sure the routes through closeEvent and done() write back only once.
    if (!Shown || Closed)
        return;
    Closed = true;
    FormClose();
}

}  // namespace kvplugin
