#include "palette.h"

#include <QDir>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

#include "abstrfactory.h"
#include "kvalgorithmscan.h"

namespace {

// The picture "IMAGE<index>" of a module, kept under a resource prefix named
// after the module's file (matched without regard to case).
QPixmap modulePicture(const QString& moduleBaseName, int index)
{
    const QDir root(QStringLiteral(":/"));
    for (const QString& entry : root.entryList(QDir::Dirs))
        if (entry.compare(moduleBaseName, Qt::CaseInsensitive) == 0) {
            const QPixmap picture(QStringLiteral(":/%1/IMAGE%2").arg(entry).arg(index));
            if (!picture.isNull())
                return picture;
        }
    return QPixmap();
}

}  // namespace

TAlgorithmPalette::TAlgorithmPalette(QWidget* parent, std::function<void(int)> insert)
    : QTabWidget(parent), FInsert(std::move(insert))
{
    setObjectName(QStringLiteral("TabPageControl"));
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(24, 24));
    addTab(ToolBar1, QStringLiteral("General"));
    setTabToolTip(0, QStringLiteral("General Compositional Algorithms"));
}

QToolBar* TAlgorithmPalette::ToolBarFor(const QString& group)
{
    for (int i = 0; i < count(); ++i)
        if (tabText(i) == group)
            return qobject_cast<QToolBar*>(widget(i));
    auto* bar = new QToolBar(this);
    bar->setIconSize(QSize(24, 24));
    const int tab = addTab(bar, group);
    setTabToolTip(tab, group + QStringLiteral(" Compositional Algorithms"));
    return bar;
}

void TAlgorithmPalette::ScanAlgorithmPlugins(const QString& pluginFolder, TAbstrFactory* factory)
{
    FFactory = factory;
    kvplugin::ScanAlgorithmModules(pluginFolder, factory, [this](const kvplugin::TAlgorithmListing& algorithm) {
        QToolBar* bar = ToolBarFor(algorithm.Menu);
        auto* button = new QToolButton(bar);
        button->setToolTip(algorithm.Name);
        button->setProperty("kvUniqueID", algorithm.UniqueID);
        button->setFixedSize(31, 30);
        button->setAutoRaise(true);
        button->setIconSize(QSize(24, 24));
        QPixmap picture = modulePicture(algorithm.ModuleBaseName, algorithm.Index);
        if (picture.isNull())
            picture = modulePicture(algorithm.ModuleBaseName, 0);
        if (!picture.isNull())
            button->setIcon(QIcon(picture));
        else
            button->setText(algorithm.Name.left(2));
        button->installEventFilter(this);
        bar->addWidget(button);
    });
}

QToolButton* TAlgorithmPalette::ButtonOf(int uniqueID) const
{
    for (QToolButton* button : findChildren<QToolButton*>())
        if (button->property("kvUniqueID").isValid() && button->property("kvUniqueID").toInt() == uniqueID)
            return button;
    return nullptr;
}

bool TAlgorithmPalette::eventFilter(QObject* watched, QEvent* e)
{
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button && button->property("kvUniqueID").isValid()) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(e);
            if (mouse->button() != Qt::LeftButton) {
                ToolButtonMouseDown(button, mouse->button());
                return true;
            }
        } else if (e->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(e);
            if (mouse->button() == Qt::LeftButton && button->rect().contains(mouse->position().toPoint()))
                ToolButtonMouseDown(button, Qt::LeftButton);
        }
    }
    return QTabWidget::eventFilter(watched, e);
}

void TAlgorithmPalette::ToolButtonMouseDown(QToolButton* button, Qt::MouseButton which)
{
    const int id = button->property("kvUniqueID").toInt();
    try {
        if (which == Qt::LeftButton) {
            if (FInsert)
                FInsert(id);
        } else if (FFactory) {
            FFactory->ShowHelp(id);
        }
    } catch (...) {
    }
}
