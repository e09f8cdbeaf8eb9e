#include "palette.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <dlfcn.h>

#include "abstrfactory.h"

namespace {

using TEnumAlgorithms = const char* (*)(int index);
using TAssignMenu = const char* (*)(int index);
using TGetUniqueID = int (*)(int index);

// A module that reports more algorithms than this is not believed.
constexpr int maxAlgorithms = 1000;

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

QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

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
    if (pluginFolder.isEmpty() || !QFileInfo(pluginFolder).isDir())
        return;
    const QDir folder(pluginFolder);
    const QStringList files =
        folder.entryList({QStringLiteral("*.so")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QString group;
    for (const QString& file : files) {
        const QString path = folder.absoluteFilePath(file);
        const QByteArray nativePath = QFile::encodeName(path);
        // A library already open in the process (the factory's) stays open.
        void* before = dlopen(nativePath.constData(), RTLD_NOW | RTLD_NOLOAD);
        QLibrary module(path);
        try {
            if (!module.load())
                continue;
            auto enumAlgorithms = reinterpret_cast<TEnumAlgorithms>(module.resolve("EnumAlgorithms"));
            auto assignMenu = reinterpret_cast<TAssignMenu>(module.resolve("AssignMenu"));
            auto getUniqueID = reinterpret_cast<TGetUniqueID>(module.resolve("GetUniqueID"));
            if (enumAlgorithms && assignMenu && getUniqueID) {
                const QString baseName = QFileInfo(file).completeBaseName();
                for (int i = 0; i < maxAlgorithms; ++i) {
                    const QString name = text(enumAlgorithms(i));
                    if (name.isEmpty())
                        break;
                    const int id = getUniqueID(i);
                    try {
                        group = text(assignMenu(i));
                        if (FFactory)
                            FFactory->RegisterComponent(id, obfAlgorithm, nativePath.constData(), nullptr);
                    } catch (...) {
                    }
                    QToolBar* bar = ToolBarFor(group);
                    auto* button = new QToolButton(bar);
                    button->setToolTip(name);
                    button->setProperty("kvUniqueID", id);
                    button->setFixedSize(31, 30);
                    button->setAutoRaise(true);
                    button->setIconSize(QSize(24, 24));
                    QPixmap picture = modulePicture(baseName, i);
                    if (picture.isNull())
                        picture = modulePicture(baseName, 0);
                    if (!picture.isNull())
                        button->setIcon(QIcon(picture));
                    else
                        button->setText(name.left(2));
                    button->installEventFilter(this);
                    bar->addWidget(button);
                }
            }
        } catch (...) {
        }
        if (!before)
            module.unload();
        else
            dlclose(before);
    }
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
