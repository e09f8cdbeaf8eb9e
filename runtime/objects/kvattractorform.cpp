// The attractor algorithms' editor form: see kvattractorform.h.
#include "kvattractorform.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "attractor.h"
#include "kvalgoform.h"
#include "kvattractoralgo.h"
#include "kvattractordisplay.h"
#include "kvattractorlibrary.h"
#include "kvcursors.h"
#include "kvmappinggrid.h"

namespace {

// Windows colour values (red in the low byte) as the form draws them.
constexpr QRgb kAttractorColour = qRgb(0x80, 0x80, 0xFF);  // 0xFF8080
// The colour of each point the user draws on a free-form display, set straight into the image
// pixel by pixel.
constexpr QRgb kOrbitPointColour = qRgb(0xFF, 0x00, 0xFF);  // 0xFF00FF
// Radius in pixels of the filled black circle that marks the attractor's start point.
constexpr int kStartPointRadius = 4;
constexpr int kPencilCursor = 1;

}  // namespace

const char* const TKVAttractorForm::kLibraryTables[3] = {"tbl2DIFSCodes", "tbl2DQuadCodes", "tblFreeFormOrbits"};

// AttractorKind is clamped to 0..2 before AttractorLibrary's initialiser indexes kLibraryTables
// with it, so a kind of 5 opens "tblFreeFormOrbits" and -1 opens "tbl2DIFSCodes"; this works only
// because AttractorKind is declared before AttractorLibrary in the class.
TKVAttractorForm::TKVAttractorForm(TKVAttractorAlgo* algo, int attractorKind, const TAttractorFormStyle& style)
    : QWidget(nullptr, Qt::Window), Algo(algo), AttractorKind(std::clamp(attractorKind, 0, 2)),
      Menus(new QMenuBar(this)), PageControl(new QTabWidget(this)), AttractorDisplay(new TAttractorDisplay),
      AttractorLibrary(new TAttractorLibrary(algo, QLatin1String(kLibraryTables[AttractorKind]))),
      MappingGrid(new TMappingGrid(algo, style.Channels)), Density(new QSlider(Qt::Horizontal)),
      NewButton(new QPushButton(QStringLiteral("New"))), DisplayPopup(new QMenu(this)),
      Iterate(new QAction(QLatin1String(style.IterateCaption), this))
{
    setObjectName(QStringLiteral("AlgoParmsForm"));
    resize(style.Size);
    setMinimumSize(500, 200);

    QMenu* options = Menus->addMenu(QStringLiteral("Options"));
    options->setToolTipsVisible(true);
    Iterate->setObjectName(QStringLiteral("IterateItem"));
    Iterate->setCheckable(true);
    Iterate->setToolTip(QStringLiteral("Creates parallel voices among tracks"));
    Iterate->setStatusTip(Iterate->toolTip());
    options->addAction(Iterate);
    // A checked item means one step per time step, so the object stores the negation; the lock is
    // needed because the compose worker reads this flag.
    connect(Iterate, &QAction::toggled, this, [this](bool checked) {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        Algo->SetAdvancePerRequest(!checked);
    });
    kvplugin::AddHelpAndAbout(Menus->addMenu(QStringLiteral("Help")), algo, QLatin1String(style.AboutText));

    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Fixed tab sizes, and no scroll buttons, so both tab captions stay fully shown.
    PageControl->setStyleSheet(QStringLiteral("QTabBar::tab { width: 180px; height: 28px; padding: 0px; }"));
    PageControl->tabBar()->setUsesScrollButtons(false);

    // "Attractors": the display over its density bar, the library beside it.
    auto* attractors = new QWidget;
    attractors->setObjectName(QStringLiteral("AttractorsPage"));
    auto* attractorsLayout = new QHBoxLayout(attractors);
    auto* displayColumn = new QVBoxLayout;
    displayColumn->addWidget(AttractorDisplay, 1);
    auto* densityPanel = new QHBoxLayout;
    densityPanel->setSpacing(0);
    Density->setObjectName(QStringLiteral("DensityBar"));
    // The bar holds the density to 1..8; Shown relies on this to correct an out-of-range value
    // read from the object.
    Density->setRange(1, 8);
    Density->setPageStep(1);
    Density->setToolTip(QStringLiteral("Attractor Density"));
    densityPanel->addWidget(Density, 1);
    NewButton->setObjectName(QStringLiteral("NewButton"));
    NewButton->setFixedWidth(style.DensityMargin);
    densityPanel->addWidget(NewButton);
    displayColumn->addLayout(densityPanel);
    attractorsLayout->addLayout(displayColumn, 1);
    AttractorLibrary->setFixedWidth(170);
    attractorsLayout->addWidget(AttractorLibrary);
    PageControl->addTab(attractors, QStringLiteral("Attractors"));

    auto* mapping = new QWidget;
    mapping->setObjectName(QStringLiteral("MappingPage"));
    auto* mappingLayout = new QVBoxLayout(mapping);
    mappingLayout->setContentsMargins(0, 0, 0, 0);
    mappingLayout->addWidget(MappingGrid);
    PageControl->addTab(mapping, QStringLiteral("Variables and Mapping"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setMenuBar(Menus);
    layout->addWidget(PageControl, 1);
    // "Ok" writes the grid's channels into the object's mapping through the grid's Apply.
    layout->addWidget(kvplugin::AddOkButton(this, [this] { MappingGrid->Apply(); }), 0, Qt::AlignLeft);

    // The display's menu; its keys work anywhere on the "Attractors" page.
    QAction* generate = DisplayPopup->addAction(QStringLiteral("&Auto Generate Attractor"));
    generate->setObjectName(QStringLiteral("AutoGenerateItem"));
    generate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    DisplayPopup->setDefaultAction(generate);
    QAction* increase = DisplayPopup->addAction(QStringLiteral("&Increase Attractor Display Density"));
    increase->setShortcut(QKeySequence(Qt::Key_Insert));
    QAction* decrease = DisplayPopup->addAction(QStringLiteral("&Decrease Attractor Display Density"));
    decrease->setShortcut(QKeySequence(Qt::Key_Delete));
    // Each popup action is also added to the page with a widget-with-children context, so Ctrl+G,
    // Insert and Delete work wherever focus is on the "Attractors" page, not only while the menu
    // is open.
    for (QAction* item : DisplayPopup->actions()) {
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        attractors->addAction(item);
    }
    connect(generate, &QAction::triggered, this, &TKVAttractorForm::NewAttractor);
    // setValue keeps the bar within 1..8 and emits valueChanged only on a real change, so Insert
    // at 8 or Delete at 1 does nothing.
    connect(increase, &QAction::triggered, this, [this] { Density->setValue(Density->value() + 1); });
    connect(decrease, &QAction::triggered, this, [this] { Density->setValue(Density->value() - 1); });
    AttractorDisplay->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AttractorDisplay, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { DisplayPopup->popup(AttractorDisplay->mapToGlobal(at)); });

    connect(NewButton, &QPushButton::clicked, this, &TKVAttractorForm::NewAttractor);
    // The object's density is set under the lock, and the lock is released before Redraw, which
    // takes it again for itself.
    connect(Density, &QSlider::valueChanged, this, [this](int value) {
        {
            std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
            Algo->SetDisplayDensity(int16_t(value));
        }
        Redraw();
    });
    connect(AttractorDisplay, &TAttractorDisplay::MousePressed, this, &TKVAttractorForm::DisplayPressed);
    connect(AttractorDisplay, &TAttractorDisplay::MouseMoved, this, &TKVAttractorForm::DisplayMoved);
    connect(AttractorDisplay, &TAttractorDisplay::MouseReleased, this, &TKVAttractorForm::DisplayReleased);
    connect(AttractorDisplay, &TAttractorDisplay::Resized, this, &TKVAttractorForm::Redraw);
    // When the library signals Moved, the display is emptied and drawn again from the object's
    // current attractor.
    connect(AttractorLibrary, &TAttractorLibrary::Moved, this, [this] {
        AttractorDisplay->Clear();
        Redraw();
    });
}

TKVAttractorForm::~TKVAttractorForm() = default;

void TKVAttractorForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The object's settings are read into the form only on the first show, so later shows keep
    // what the user has changed in the form since.
    if (!WasShown) {
        WasShown = true;
        Shown();
    }
}

void TKVAttractorForm::Shown()
{
    int16_t density = 3;
    {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        setWindowTitle(Algo->GetName());
        // setChecked emits toggled when the state changes, which writes the same value back to the
        // object through the handler above.
        Iterate->setChecked(!Algo->GetAdvancePerRequest());
        density = Algo->GetDisplayDensity();
    }
    // The bar keeps 1..8, and the object follows it.
    Density->setValue(density);
    if (Density->value() != density) {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        Algo->SetDisplayDensity(int16_t(Density->value()));
    }
    MappingGrid->Build();
    MappingGrid->clearSelection();
    AttractorLibrary->Open();
    if (AttractorKind == 2)
        AttractorDisplay->setCursor(kvScreenCursor(kPencilCursor));
    // Centres the form in the available area of the screen it is on.
    if (QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
    Redraw();
}

void TKVAttractorForm::closeEvent(QCloseEvent* event)
{
    AttractorLibrary->Close();
    QWidget::closeEvent(event);
}

void TKVAttractorForm::Redraw()
{
    QImage& image = AttractorDisplay->Image();
    // Each pass of Test draws onto the same white image, so a density of 3 draws the attractor
    // three times over; the density is read from the bar, which Shown keeps equal to the object's.
    // Without an attractor only the start marker is drawn, at the centre.
    image.fill(Qt::white);
    float startX = 0.5f, startY = 0.5f;
    {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        if (TAttractor* attractor = Algo->GetAttractor()) {
            for (int i = 0; i < Density->value(); ++i)
                attractor->Test(image, QColor(kAttractorColour));
            startX = attractor->StartX();
            startY = attractor->StartY();
        }
    }
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    // The start point is stored as fractions of the display, so 0.25 across a 400-pixel-wide
    // display puts the marker at x = 100.
    const QPoint centre(int(startX * image.width()), int(startY * image.height()));
    painter.drawEllipse(centre, kStartPointRadius, kStartPointRadius);
    AttractorDisplay->update();
}

void TKVAttractorForm::NewAttractor()
{
    // List editing and loading on scroll are turned off before and after the attractor gets new
    // parameters, with the name "New" and a code ID of -1.
    AttractorLibrary->SetListEditing(false);
    AttractorDisplay->Clear();
    {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        if (TAttractor* attractor = Algo->GetAttractor()) {
            attractor->Find();
            attractor->SetName(QStringLiteral("New"));
            attractor->SetCodeID(-1);
        }
    }
    AttractorLibrary->SetLoadOnScroll(false);
    Redraw();
}

void TKVAttractorForm::DrawPoint(const QPoint& at)
{
    QImage& image = AttractorDisplay->Image();
    // An empty image would make the fractions below divide by zero.
    if (image.width() <= 0 || image.height() <= 0)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        // The point goes to the form as fractions of the display, so x = 200 on a 400-pixel width
        // is 0.5; a drag that leaves the widget still reports points, which reach AddOrbitPoint
        // with fractions outside 0..1 but are not painted.
        AddOrbitPoint(float(at.x()) / float(image.width()), float(at.y()) / float(image.height()));
    }
    if (image.rect().contains(at)) {
        image.setPixel(at, kOrbitPointColour);
        AttractorDisplay->update();
    }
}

void TKVAttractorForm::DisplayPressed(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // On a free-form display a left press adds an orbit point; on the other kinds it sets the
    // start point at the pressed place, with 0.5 as its third coordinate.
    if (AttractorKind == 2) {
        DrawPoint(at);
        return;
    }
    const QImage& image = AttractorDisplay->Image();
    if (image.width() <= 0 || image.height() <= 0)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        if (TAttractor* attractor = Algo->GetAttractor())
            attractor->SetStartPoint(float(at.x()) / float(image.width()), float(at.y()) / float(image.height()),
                                     0.5f);
    }
    Redraw();
}

void TKVAttractorForm::DisplayMoved(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Drawing continues only while the left button is held; any other move just shows the
    // pointer's pixel coordinates as a tool tip.
    if (AttractorKind == 2 && (event->buttons() & Qt::LeftButton)) {
        DrawPoint(at);
        return;
    }
    AttractorDisplay->setToolTip(QStringLiteral("%1:%2").arg(at.x()).arg(at.y()));
}

void TKVAttractorForm::DisplayReleased(QMouseEvent* event)
{
    if (AttractorKind == 2 && (event->buttons() & Qt::LeftButton))
        DrawPoint(event->position().toPoint());
}
