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
#include "datarange.h"
#include "kvalgoform.h"
#include "kvmessages.h"
#include "kvweightedchoices.h"
#include "themeparms.h"

namespace kvalgoscales {

namespace {
const char* const kCaption = "Algorithmic Scales";
const char* const kAboutText = "Algorithmic Scales v5.0";
const char* const kReleasedCaption = "     ";
}  // namespace

template <class F>
void TThemeForm::Change(F&& change)
{
    std::lock_guard<std::recursive_mutex> guard(Parms->DataLock());
    change(*Event);
}

TThemeForm::TThemeForm(TThemeParms* parms, TThemeEvent* event) : QDialog(nullptr), Parms(parms), Event(event)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    setFixedSize(372, 420);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    EventName = new QLineEdit;
    EventName->setObjectName(QStringLiteral("EventName"));
    ColorPanel = new kvplugin::TColorPanel;
    connect(ColorPanel, &kvplugin::TColorPanel::ColorChosen, this,
            [this](int32_t c) { Change([c](TThemeEvent& e) { e.Colour = c; }); });
    CloseBtn = new QPushButton(QStringLiteral("Ok"));
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);

    auto* tabs = new QTabWidget;
    auto* rootPage = new QWidget;
    auto* rootGrid = new QGridLayout(rootPage);
    Roots = new kvplugin::TWeightedChoices(this);
    for (int i = 0; i < 8; ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(kvplugin::kRootStepCaptions[i]));
        box->setObjectName(QStringLiteral("CB%1").arg(i));
        Roots->Add(box, QStringLiteral("SB%1").arg(i), QStringLiteral("L%1").arg(i), rootGrid, i);
    }
    Roots->OnRightRelease = [this](int row) {
        Change([row](TThemeEvent& e) { e.StartRoot = int16_t(row); });
        Roots->MarkRow(row, kvplugin::kStartRootColour);
    };
    Random = kvplugin::NewSpeedButton(QStringLiteral("Random"), QStringLiteral("Random"));
    Random->setToolTip(QStringLiteral("Randomize Root Progression vector"));
    connect(Random, &QToolButton::clicked, this,
            [this] { Roots->Randomize(*Parms, kvplugin::kRootRandomThresholds); });
    rootGrid->addWidget(Random, 8, 0);
    tabs->addTab(rootPage, QStringLiteral("Scale Root Progression"));

    auto* typePage = new QWidget;
    auto* typeLayout = new QVBoxLayout(typePage);
    auto* typeGrid = new QGridLayout;
    ScaleTypes = new kvplugin::TWeightedChoices(this);
    for (int i = 0; i < 8; ++i) {
        CCD[i] = kvplugin::NewSpeedButton(QStringLiteral("CCD%1").arg(i + 1), QString::fromLatin1(kReleasedCaption));
        // CCD1 and CCD8 share a group: pressing one releases the other.
        connect(CCD[i], &QToolButton::clicked, this, [this, i](bool pressed) {
            if (pressed && (i == 0 || i == 7))
                CCD[7 - i]->setChecked(false);
            CCDClick(i, pressed);
        });
        ScaleTypes->Add(CCD[i], QStringLiteral("CCDSB%1").arg(i + 1), QStringLiteral("CCDL%1").arg(i + 1), typeGrid,
                        i);
    }
    typeLayout->addLayout(typeGrid);
    DataRange3 = kvplugin::NewRange(QStringLiteral("DataRange3"), 1, 32);
    DataRange3->OnRangeChange = [this](TDataRange* r) {
        Change([r](TThemeEvent& e) {
            e.ScaleDurationHigh = int16_t(r->High);
            e.ScaleDurationLow = int16_t(r->Low);
        });
    };
    DataRange3->OnStartChange = [this](TDataRange* r) {
        Change([r](TThemeEvent& e) { e.ScaleDurationStart = int16_t(r->Start); });
    };
    typeLayout->addWidget(kvplugin::NewGroup(QStringLiteral("Minimum Scale Duration (Beats)"), DataRange3));
    tabs->addTab(typePage, QStringLiteral("Scale Type"));

    Menus = new QMenuBar(this);
    QMenu* options = Menus->addMenu(QStringLiteral("Options"));
    auto item = [this, options](QActionGroup* g, const char* name, const char* caption, auto&& set) {
        QAction* a = options->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        if (g)
            g->addAction(a);
        connect(a, &QAction::triggered, this, [this, set] { Change(set); });
        return a;
    };
    auto* roots = new QActionGroup(this);
    ChordRoots1 = item(roots, "ChordRoots1", "Weighted Scale Roots", [](TThemeEvent& e) { e.RootMode = 0; });
    RootCycles1 = item(roots, "RootCycles1", "Weighted Root Cycles", [](TThemeEvent& e) { e.RootMode = 1; });
    AlgorithmicRoots1 =
        item(roots, "AlgorithmicRoots1", "Algorithmic Roots", [](TThemeEvent& e) { e.RootMode = 2; });
    // In the roots' group but no radio item: it neither clears the others
    // nor is cleared by them.
    AlgorithmicCycles1 =
        item(nullptr, "AlgorithmicCycles1", "Algorithmic Cycles", [](TThemeEvent& e) { e.RootMode = 3; });
    connect(AlgorithmicCycles1, &QAction::triggered, this, [this] { AlgorithmicCycles1->setChecked(true); });
    options->addSeparator();
    auto* beats = new QActionGroup(this);
    StrongBeat = item(beats, "StrongBeat", "Scale Change on Strong Beat", [](TThemeEvent& e) { e.BeatMode = 2; });
    WeakBeat = item(beats, "WeakBeat", "Scale Change on Weak Beat", [](TThemeEvent& e) { e.BeatMode = 1; });
    AnyBeat = item(beats, "AnyBeat", "Scale Change on Any Beat", [](TThemeEvent& e) { e.BeatMode = 0; });
    kvplugin::AddHelpAndAbout(Menus, Parms, QString::fromLatin1(kAboutText));

    auto* top = new QHBoxLayout;
    top->addWidget(EventName, 1);
    top->addWidget(ColorPanel);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(Menus);
    layout->addLayout(top);
    layout->addWidget(tabs, 1);
    layout->addLayout(bottom);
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

void TThemeForm::closeEvent(QCloseEvent* event)
{
    if (!Closed) {
        Closed = true;
        FormClose();
    }
    QDialog::closeEvent(event);
}

void TThemeForm::FormShow()
{
    std::lock_guard<std::recursive_mutex> guard(Parms->DataLock());
    TThemeEvent& e = *Event;
    EventName->setText(e.Name);
    ColorPanel->SetColor(e.Colour);
    // "Algorithmic Cycles" is no radio item: the radio group still shows
    // its default.
    if (e.RootMode == 3)
        AlgorithmicCycles1->setChecked(true);
    (e.RootMode == 2 ? AlgorithmicRoots1 : e.RootMode == 1 ? RootCycles1 : ChordRoots1)->setChecked(true);
    if (e.BeatMode != 1 && e.BeatMode != 2)
        e.BeatMode = 0;
    (e.BeatMode == 1 ? WeakBeat : e.BeatMode == 2 ? StrongBeat : AnyBeat)->setChecked(true);
    Roots->Show(e.RootSteps, [](uint8_t v) { return v >= 1 && v <= 7 ? int(v) : 0; });
    Roots->MarkRow(e.StartRoot, kvplugin::kStartRootColour);
    ScaleTypes->Show(e.ScaleTypeList, [](uint8_t v) { return v <= 7 ? int(v) : -1; });
    for (int i = 0; i < 8; ++i)
        CCD[i]->setText(e.ScaleTypes[i].Name.isEmpty() ? QString::fromLatin1(kReleasedCaption)
                                                       : e.ScaleTypes[i].Name);
    Ready = true;
    kvplugin::ShowRange(DataRange3, e.ScaleDurationStart, e.ScaleDurationHigh, e.ScaleDurationLow);
}

void TThemeForm::FormClose()
{
    const QString name = EventName->text();
    std::vector<uint8_t> roots = Roots->List();
    const std::vector<uint8_t> types = ScaleTypes->List();
    if (roots.empty())
        roots = {5};
    Change([&](TThemeEvent& e) {
        e.Name = name;
        e.RootSteps = roots;
        e.ScaleTypeList = types;
    });
}

void TThemeForm::CCDClick(int tag, bool pressed)
{
    QString name;
    TPitchList intervals;
    if (pressed) {
        TAbstrFactory* factory = TKVParameters::d_factory;
        if (TAbstrDBConnect* db = factory ? factory->GetDataDBConnection() : nullptr)
            db->PickScale(factory, name, intervals);
    }
    std::vector<uint8_t> bytes;
    for (int16_t i : intervals)
        bytes.push_back(uint8_t(i & 0xFF));
    Change([&](TThemeEvent& e) {
        e.ScaleTypes[tag].Name = name;
        e.ScaleTypes[tag].Intervals = bytes;
    });
    CCD[tag]->setText(pressed ? name : QString::fromLatin1(kReleasedCaption));
}

}  // namespace kvalgoscales
