// The menus the libraries fill (views, edit and analysis operations, devices,
// example projects) and the help items, with the commands they carry.
#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <QVariant>
#include <iterator>

#include "absmusicform.h"
#include "abstreditor.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "filehistory.h"
#include "help.h"
#include "kvmessages.h"
#include "mainform.h"
#include "mainformutil.h"

namespace {

// Shown only when the "Set Default Editor" item becomes checked, not when it is unchecked.
const char* const setDefaultEditorText =
    "Set default editor by clicking on one of the editor menuitems in this 'Views' menu";
const char* const notFound = "NOT FOUND: ";
const char* const pictureScanCaption = "Picture Scan";
// Relative to the program folder. ShowHelpTopic appends "::/" and a topic to it, so topic "a.htm"
// gives "<program>/Help/Korvane5.chm::/a.htm".
const char* const helpFile = "Help/Korvane5.chm";
// Name of a dynamic property holding the check mark the factory gave a view item; every click
// restores all items from it.
const char* const factoryCheck = "kvFactoryCheck";

// A glyph of an edit or analysis operation, silver being transparent.
QIcon glyphIcon(QPixmap& glyph)
{
    // Changes the caller's pixmap: pixels of exactly (192, 192, 192) become transparent through
    // the mask.
    glyph.setMask(glyph.createMaskFromColor(QColor(192, 192, 192)));
    return QIcon(glyph);
}

// The Edit and Analyze menus list the factory's operations of their kind
// alike, up to the first index it has none for; an operation named "-" is a
// separator. A menu without items stays hidden.
template <class TOperation, class TClick>
void fillOperationMenu(QMenu* menu, TAbstrFactory* factory, TOperation* (TAbstrFactory::*operationAt)(int),
                       QObject* receiver, TClick click)
{
    // There is no upper bound; the loop ends only at the first index for which the factory returns
    // null.
    for (int i = 0;; ++i) {
        TOperation* operation = (factory->*operationAt)(i);
        if (!operation)
            break;
        const QString name = operation->GetName();
        if (name == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(name);
        QPixmap glyph;
        // An icon is set only when GetGlyph reports a positive count and the pixmap actually
        // loaded.
        if (operation->GetGlyph(&glyph) > 0 && !glyph.isNull())
            item->setIcon(glyphIcon(glyph));
        item->setShortcut(operation->GetShortCut());
        // The operation pointer travels in the action's data. enableOperations and the click
        // handlers cast it back to the operation type, and separators, carrying none, are skipped
        // there.
        item->setData(QVariant::fromValue(static_cast<void*>(operation)));
        QObject::connect(item, &QAction::triggered, receiver, [click, item] { click(item); });
    }
    // Separators count as actions too, so a menu holding only separators still shows.
    menu->menuAction()->setVisible(!menu->actions().isEmpty());
}

// The picture of the Views menu's items: an editor window with its rows.
QIcon viewItemIcon()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    // A 16x16 transparent picture: a white 14x14 body, a navy 3-pixel title bar, three coloured
    // rows and a grey outline. The outline is drawn at 13x13 because a 1-pixel pen covers pixels 1
    // to 14.
    QPainter p(&picture);
    p.fillRect(QRect(1, 1, 14, 14), Qt::white);
    p.fillRect(QRect(1, 1, 14, 3), QColor(0, 0, 128));
    p.fillRect(QRect(3, 6, 7, 2), QColor(0, 128, 0));
    p.fillRect(QRect(6, 9, 7, 2), QColor(128, 0, 128));
    p.fillRect(QRect(3, 12, 5, 2), QColor(0, 128, 128));
    p.setPen(QColor(64, 64, 64));
    p.drawRect(QRect(1, 1, 13, 13));
    return QIcon(picture);
}

// Each operation of the menu asks itself whether it applies to the root; one
// that fails to answer is off.
template <class TOperation>
void enableOperations(QMenu* menu, TAbstrMusicObject* root)
{
    // Actions without an operation pointer are left as they are.
    for (QAction* item : menu->actions())
        if (auto* operation = static_cast<TOperation*>(item->data().value<void*>())) {
            try {
                // An operation that throws while answering is disabled rather than letting the
                // exception leave the menu update.
                item->setEnabled(operation->IsEnabled(root));
            } catch (...) {
                item->setEnabled(false);
            }
        }
}

}  // namespace

void TKorvaneMainForm::HideMissingHelp()
{
    // The Help, Quick Start and Advanced Topics items are visible only when the loader exists and
    // the program folder holds Help/Korvane5/index.htm; otherwise all three are hidden.
    const bool present = FLoader && !TModuleLoader::FindProgramFile(FLoader->ProgramFolder(),
                                                                    QStringLiteral("Help/Korvane5/index.htm"))
                                         .isEmpty();
    for (QAction* item : {HelpItem, QuickStart, AdvancedTopics})
        item->setVisible(present);
}

void TKorvaneMainForm::ShowHelpTopic(const QString& topic)
{
    if (!FHtmlHelp || !FLoader)
        return;
    QString file = QDir(FLoader->ProgramFolder()).filePath(QString::fromLatin1(helpFile));
    if (!topic.isEmpty())
        file += QStringLiteral("::/") + topic;
    try {
        // Exceptions from the help call are swallowed so a failing viewer does not end the
        // command.
        FHtmlHelp(this, file.toLocal8Bit().constData(), 0, 0);
    } catch (...) {
    }
}

void TKorvaneMainForm::AppHelp(int context)
{
    if (!FHtmlHelp || !FLoader)
        return;
    const QString file = QDir(FLoader->ProgramFolder()).filePath(QString::fromLatin1(helpFile));
    try {
        // Passes 15 together with the context number, where ShowHelpTopic passes zeros.
        FHtmlHelp(this, file.toLocal8Bit().constData(), 15, context);
    } catch (...) {
    }
}

void TKorvaneMainForm::OpenWebLink(int index)
{
    // Indexes outside kvWebLinks do nothing.
    if (index < 0 || index >= int(std::size(kvWebLinks)))
        return;
    const QUrl address(QString::fromLatin1(kvWebLinks[index].Address));
    bool opened = false;
    {
        // The block ends the wait cursor before any message box appears.
        TWaitCursor wait;
        opened = kvOpenWebPage(address);
    }
    // Without a browser to hand the address to nothing would show.
    if (!opened)
        kvShowMessage(QStringLiteral("The page cannot be shown: no web browser was found to open it.\n\n%1")
                          .arg(address.toString()));
}

void TKorvaneMainForm::AssignHelpContexts()
{
    // The form's own 900 serves as the context for anything not listed below.
    kvSetHelpContext(this, 900);
    const struct {
        const char* Name;
        int Context;
    } contexts[] = {
        {"TopPanel", 6}, {"LeftPanel", 999}, {"TabPageControl", 11507},
        {"MutePanel", 11536}, {"SoloPanel", 11536},
        {"Panel5", 11537}, {"Panel6", 11537}, {"Panel7", 11537}, {"Panel8", 11537},
        {"ComposeSelectedReplace", 11537}, {"ComposeSelectedMerge", 11537}, {"ComposeSelectedOff", 11537},
        {"NewFileItem", 11517}, {"FileOpenItem", 11531}, {"FileCloseItem", 11576}, {"CloseProject", 11577},
        {"FileSaveItem", 11532}, {"FileSaveAsItem", 11532}, {"ExitItem", 11578},
        {"Compose", 11506}, {"ResetCompositionTime1", 11579}, {"RealTime", 11580},
        {"SelectedUsesChords", 11581}, {"SelectedUsesScales", 11581}, {"SelectedUsesAll1", 11581},
        {"RandomizeParameters2", 11582}, {"RangeandStartingValues1", 11582},
        {"LockSeedValues1", 11526}, {"UnlockSeedValues1", 11526},
    };
    // Each name is tried first as an action, then as a widget, taking the first match; names that
    // match neither are skipped silently.
    for (const auto& c : contexts) {
        const QString name = QString::fromLatin1(c.Name);
        if (QAction* item = findChild<QAction*>(name))
            kvSetHelpContext(item, c.Context);
        else if (QWidget* control = findChild<QWidget*>(name))
            kvSetHelpContext(control, c.Context);
    }
    kvSetHelpContext(txtStart, 11528);
    kvSetHelpContext(txtEnd, 11529);
    kvSetHelpContext(ReOpen->menuAction(), 11575);
    // The submenus carry their number on their own item too.
    const struct {
        const char* Caption;
        int Context;
    } submenus[] = {{"Set Harmonic Materials", 11581}, {"Randomize Composition Variables", 11582},
                    {"Random Number Generator Seeds", 11526}};
    // Every menu with a matching title gets the number, not just the first one found.
    for (const auto& m : submenus)
        for (QMenu* menu : findChildren<QMenu*>())
            if (menu->title() == QLatin1String(m.Caption))
                kvSetHelpContext(menu->menuAction(), m.Context);
}

void TKorvaneMainForm::BuildViewsMenu()
{
    if (!FFactory)
        return;
    // Radio items of one group (160 in the form). Their check marks are the
    // ones the factory gave them: a click chooses a view, it checks nothing.
    auto* group = new QActionGroup(ToolsMenu);
    group->setObjectName(QStringLiteral("ViewGroup160"));
    // ExclusiveOptional allows the group to hold no checked item at all.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const int count = FFactory->GetViewCount();
    for (int i = 0; i < count; ++i) {
        QAction* item = FFactory->CreateViewMenuItem(ToolsMenu, i);
        if (!item)
            continue;
        // The factory's check is read before Qt's grouping can change it, then reapplied and
        // stored in the property.
        const bool checked = item->isChecked();
        item->setIcon(viewItemIcon());
        item->setCheckable(true);
        item->setChecked(checked);
        item->setProperty(factoryCheck, checked);
        group->addAction(item);
        ToolsMenu->addAction(item);
        connect(item, &QAction::triggered, this, [this, item, group] {
            // By the time triggered fires, Qt has already toggled the marks; resetting every item
            // from its stored value means a click changes no check mark.
            for (QAction* other : group->actions())
                other->setChecked(other->property(factoryCheck).toBool());
            ViewMenuClick(item);
        });
        // The item captioned "Picture Scan" becomes the default view as soon as it is built, using
        // the view number in its data.
        if (item->text() == QLatin1String(pictureScanCaption))
            MarkDefaultView(item->data().toInt());
    }
}

void TKorvaneMainForm::MarkDefaultView(int view)
{
    FDefaultView = view;
    if (FFactory)
        FFactory->SetDefaultView(view);
    // The view items follow the "Set Default Editor" item and its separator.
    for (QAction* item : ToolsMenu->actions().mid(2)) {
        QFont font = item->font();
        font.setBold(item->data().toInt() == view);
        item->setFont(font);
    }
}

void TKorvaneMainForm::SetDefaultEditorClick()
{
    if (SetDefaultEditor->isChecked())
        kvShowMessage(QString::fromLatin1(setDefaultEditorText));
}

void TKorvaneMainForm::ViewMenuClick(QAction* item)
{
    try {
        // Checking "Set Default Editor" is one-shot: the next view click only marks that view as
        // default, unchecks the mode and opens nothing.
        if (SetDefaultEditor->isChecked()) {
            MarkDefaultView(item->data().toInt());
            SetDefaultEditor->setChecked(false);
            return;
        }
        TAbstrMusicForm* view = ActiveView();
        // A view opens only for the selected object of the active view; with no view or no
        // selection the click does nothing.
        if (view && view->GetSelectedObject() && FFactory)
            FFactory->OpenView(view->GetSelectedObject(), item->data().toInt());
    } catch (...) {
    }
}

void TKorvaneMainForm::BuildEditMenu()
{
    if (FFactory)
        fillOperationMenu(EditMenu, FFactory, &TAbstrFactory::GetEditor, this,
                          [this](QAction* item) { EditMenuClick(item); });
}

void TKorvaneMainForm::BuildAnalysisMenu()
{
    if (FFactory)
        fillOperationMenu(AnalysisMenu, FFactory, &TAbstrFactory::GetAnalysis, this,
                          [this](QAction* item) { AnalysisMenuClick(item); });
}

void TKorvaneMainForm::EditMenuClick(QAction* item)
{
    auto* operation = static_cast<TAbstrEditor*>(item->data().value<void*>());
    TAbstrMusicForm* view = ActiveView();
    if (!operation || !view)
        return;
    try {
        TWaitCursor wait;
        // The view is stopped before the editor runs; afterwards every edit operation is re-asked
        // whether it applies.
        view->Stop();
        view->ExecuteEditor(operation);
        UpdateEditMenu();
    } catch (...) {
    }
}

void TKorvaneMainForm::AnalysisMenuClick(QAction* item)
{
    auto* operation = static_cast<TAbstrAnalysis*>(item->data().value<void*>());
    TAbstrMusicForm* view = ActiveView();
    if (!operation || !view)
        return;
    try {
        TWaitCursor wait;
        // Unlike an edit, an analysis runs without stopping the view.
        view->ExecuteAnalysis(operation);
        UpdateAnalysisMenu();
    } catch (...) {
    }
}

void TKorvaneMainForm::UpdateEditMenu()
{
    // With no active child view, every operation is asked with a null root.
    TAbstrMusicForm* view = ActiveChildView();
    enableOperations<TAbstrEditor>(EditMenu, view ? view->GetRootObject() : nullptr);
}

void TKorvaneMainForm::UpdateAnalysisMenu()
{
    TAbstrMusicForm* view = ActiveChildView();
    enableOperations<TAbstrAnalysis>(AnalysisMenu, view ? view->GetRootObject() : nullptr);
}

void TKorvaneMainForm::BuildDevicesMenu()
{
    if (!FIOController)
        return;
    // A controller lists a handful of devices; the bound only guards against
    // one that never ends its list.
    for (int i = 0; i < 1000; ++i) {
        QAction* item = FIOController->GetDeviceMenuItem(i);
        if (!item)
            break;
        DevicesMenu->addAction(item);
        DeviceItems << item;
    }
}

QString TKorvaneMainForm::ProgramSubfolder(const QString& name) const
{
    if (!FLoader)
        return {};
    const QDir program(FLoader->ProgramFolder());
    // Subfolders are compared without regard to case, in name order; the first match is returned
    // as an absolute path. An empty string means no match or no loader.
    for (const QString& entry : program.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return program.absoluteFilePath(entry);
    return {};
}

void TKorvaneMainForm::BuildExamplesMenu()
{
    const QString samples = ProgramSubfolder(QStringLiteral("Sample Projects"));
    if (samples.isEmpty())
        return;
    // Hidden and system files are included, sorted by name.
    const QStringList files =
        QDir(samples).entryList({QStringLiteral("*.kvp")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& file : files) {
        QString text = file;
        // A doubled ampersand shows as a literal one instead of a shortcut marker, so "a&b.kvp"
        // becomes "a&&b.kvp".
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* item = ExampleProjects->addAction(text);
        // Only the bare file name is captured; the folder is looked up again at click time.
        connect(item, &QAction::triggered, this, [this, file] { SampleProjectsClick(file); });
    }
}

void TKorvaneMainForm::SampleProjectsClick(const QString& fileName)
{
    // Stopping happens first, even when there is no loader.
    StopButtonClick();
    if (!FLoader)
        return;
    QString samples = ProgramSubfolder(QStringLiteral("Sample Projects"));
    // When the folder is missing, the expected path is still built so the message names where the
    // file was looked for.
    if (samples.isEmpty())
        samples = QDir(FLoader->ProgramFolder()).filePath(QStringLiteral("Sample Projects"));
    const QString path = QDir(samples).filePath(fileName);
    if (!QFileInfo(path).isFile()) {
        kvShowMessage(QString::fromLatin1(notFound) + path);
        return;
    }
    try {
        // The path enters the history only when OpenFile reports success.
        if (FFactory && FFactory->OpenFile(path) && FHistory)
            FHistory->Add(path);
    } catch (...) {
    }
}
