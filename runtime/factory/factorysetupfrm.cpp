// The view scan runs while the factory is built: a view module is any
// "*.vdl" of the "Views" folder beside the program that exports CreateView.
// Without one captioned "General Editor" the program cannot show a
// composition and ends.
#include "factorysetupfrm.h"

#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLibrary>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "factory.h"
#include "kvfactry.h"

namespace {
const char* const noEditorMessage = "A Composition Editor (*.vdl) Can Not Be Found";
}  // namespace

TViewsMenuItem::TViewsMenuItem(QObject* owner, TModuleHandle module, int viewIndex)
    : QAction(owner), Module(module), ViewIndex(viewIndex)
{
    CreateViewProc = reinterpret_cast<TKVCreateView>(module->resolve("CreateView"));
    RestoreViewProc = reinterpret_cast<TKVRestoreView>(module->resolve("RestoreView"));
    GetUniqueIDProc = reinterpret_cast<TKVGetViewID>(module->resolve("GetUniqueID"));
    setData(viewIndex);  // the item's tag
}

TViewsMenuItem::~TViewsMenuItem() { TFactory::FreeModule(Module); }

TSetUpForm::TSetUpForm(TFactory* factory) : QDialog(nullptr), Factory(factory)
{
    setWindowTitle(QStringLiteral("New Composition Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    ViewsMenu = menuBar->addMenu(QStringLiteral("Views"));
    layout->setMenuBar(menuBar);
    // The view items are one radio group: the checked one is the default.
    ViewGroup = new QActionGroup(this);
    ViewGroup->setExclusive(true);

    auto* editors = new QGroupBox(QStringLiteral("Editors"), this);
    editors->hide();
    layout->addWidget(editors);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    ScanViews();
}

void TSetUpForm::ScanViews()
{
    // A missing "Views" folder lists nothing: modules are never taken from
    // the working directory.
    const QString folder = KVFindSubfolder(Factory->GetProgramFolder(), QStringLiteral("Views"));
    QFileInfoList files;
    if (!folder.isEmpty())
        files = QDir(folder).entryInfoList({QStringLiteral("*.vdl")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        TModuleHandle module = Factory->LoadModuleFile(file.absoluteFilePath());
        if (!module)
            continue;
        if (!module->resolve("CreateView")) {
            TFactory::FreeModule(module);
            continue;
        }
        // The index counts the modules that loaded, so that it always names
        // the item at that position of ViewItems.
        auto* item = new TViewsMenuItem(ViewsMenu, module, int(ViewItems.size()));
        auto getName = reinterpret_cast<TKVGetViewName>(module->resolve("GetViewName"));
        const char* caption = getName ? getName() : nullptr;
        item->setText(caption ? QString::fromUtf8(caption) : file.completeBaseName());
        item->setCheckable(true);
        item->setActionGroup(ViewGroup);
        connect(item, &QAction::triggered, this, [this, item] { MakeDefault(item); });
        ViewsMenu->addAction(item);
        ViewItems.push_back(item);
        if (item->text() == QLatin1String(kvGeneralEditorCaption)) {
            MakeDefault(item);
            item->IsDefaultItem = true;
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
    }
    if (!DefaultView)
        Factory->RequestTermination(QString::fromLatin1(noEditorMessage));
}

void TSetUpForm::MakeDefault(TViewsMenuItem* item)
{
    DefaultView = item;
    if (item)
        item->setChecked(true);
}

int TSetUpForm::IndexOfView(const QString& caption) const
{
    for (size_t i = 0; i < ViewItems.size(); ++i)
        if (ViewItems[i]->text().compare(caption, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TViewsMenuItem* TSetUpForm::ItemAt(int index) const
{
    return index >= 0 && index < int(ViewItems.size()) ? ViewItems[size_t(index)] : nullptr;
}

QFileDialog* TSetUpForm::OpenDialog()
{
    if (!OpenDlg) {
        OpenDlg = new QFileDialog(this);
        OpenDlg->setAcceptMode(QFileDialog::AcceptOpen);
        OpenDlg->setFileMode(QFileDialog::ExistingFile);
        const QStringList filters{QStringLiteral("MIDI File (*.mid)"),
                                  QStringLiteral("Korvane Project (*.kvp)")};
        OpenDlg->setNameFilters(filters);
        OpenDlg->selectNameFilter(filters[1]);
    }
    return OpenDlg;
}

QFileDialog* TSetUpForm::SaveDialog()
{
    if (!SaveDlg) {
        SaveDlg = new QFileDialog(this);
        SaveDlg->setAcceptMode(QFileDialog::AcceptSave);
        // The factory asks before anything is replaced, naming every file
        // the save replaces (a score's orchestra too), which the dialog
        // cannot know.
        SaveDlg->setOption(QFileDialog::DontConfirmOverwrite);
        SaveDlg->setNameFilters({QStringLiteral("MIDI File (*.mid)"), QStringLiteral("Korvane Project (*.kvp)"),
                                 QStringLiteral("CSound Project (*.sco)")});
    }
    return SaveDlg;
}

QFileDialog* TSetUpForm::PictureDialog()
{
    if (!PictureDlg) {
        PictureDlg = new QFileDialog(this);
        PictureDlg->setAcceptMode(QFileDialog::AcceptOpen);
        PictureDlg->setFileMode(QFileDialog::ExistingFile);
        PictureDlg->setNameFilters({QStringLiteral("Images (*.bmp *.jpg)"), QStringLiteral("Bitmaps (*.bmp)"),
                                    QStringLiteral("JPEGs (*.jpg)")});
    }
    return PictureDlg;
}
