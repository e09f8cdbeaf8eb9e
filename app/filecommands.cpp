// The file commands (new, open, save, close, dropped and handed-over files)
// and the close questions, down to the window's own close at exit.
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "absmusicform.h"
#include "abstrfactory.h"
#include "closequery.h"
#include "filehistory.h"
#include "mainform.h"
#include "palette.h"
#include "mainformutil.h"
#include "startup.h"

namespace {

const char* const notSavedSuffix = " changes have not been saved!";
// Longer than any path the file system takes.
constexpr int maxPath = 4096;

// Answers of the close question, in the order of its buttons.
enum { crCancelClose = 3, crSave = 4, crClose = 5 };

}  // namespace

void TKorvaneMainForm::NewButtonClick()
{
    StopButtonClick();
    if (FHistory)
        FHistory->Add(QString());
    try {
        if (FFactory)
            FFactory->NewComponent(nullptr);
    } catch (...) {
    }
    // A template is read after its view became active: the frame takes the
    // composition's name and mark now.
    UpdateFrame();
}

void TKorvaneMainForm::NewCompBtnClick()
{
    StopButtonClick();
    try {
        if (FFactory)
            FFactory->NewComposition();
    } catch (...) {
    }
}

void TKorvaneMainForm::OpenButtonClick()
{
    StopButtonClick();
    if (FHistory)
        FHistory->Add(QString());
    try {
        // The file read becomes current by its path, as one opened by path
        // does: an imported MIDI file has no project file name that the
        // frame could take from its view.
        if (FFactory && FFactory->OpenFromDialog() && FHistory)
            FHistory->Add(FFactory->GetOpenedFileName());
    } catch (...) {
    }
}

void TKorvaneMainForm::SaveButtonClick()
{
    try {
        if (TAbstrMusicForm* view = ActiveView())
            SaveView(view);
    } catch (...) {
    }
}

// A composition with a project file of its own is written there; one without
// (new, from a template or a sample, an imported MIDI file) asks for a name.
void TKorvaneMainForm::SaveView(TAbstrMusicForm* view)
{
    view->Stop();
    TAbstrMusicObject* root = RootOf(view->GetRootObject());
    if (!root || root->GetFileName().isEmpty())
        view->SaveAs();
    else
        view->Save();
    if (view == ActiveView())
        FileSaveItem->setEnabled(attributeBool(RootOf(view->GetRootObject()), "Changed"));
    if (FHistory)
        FHistory->Add(view->GetFileName());
}

void TKorvaneMainForm::SaveComposition(TAbstrMusicObject* root)
{
    try {
        // As the Save item, which is enabled only while there is work to save.
        if (!attributeBool(root, "Changed"))
            return;
        TAbstrMusicForm* view = ActiveView();
        if (!view || RootOf(view->GetRootObject()) != root) {
            view = nullptr;
            for (QMdiSubWindow* sub : ChildWindows()) {
                auto* other = qobject_cast<TAbstrMusicForm*>(sub->widget());
                if (other && RootOf(other->GetRootObject()) == root) {
                    view = other;
                    break;
                }
            }
        }
        if (view)
            SaveView(view);
    } catch (...) {
    }
}

void TKorvaneMainForm::FileSaveAsItemClick()
{
    try {
        if (TAbstrMusicForm* view = ActiveView())
            SaveAsView(view);
    } catch (...) {
    }
}

void TKorvaneMainForm::SaveAsView(TAbstrMusicForm* view)
{
    view->Stop();
    view->SaveAs();
    if (view == ActiveView())
        FileSaveItem->setEnabled(attributeBool(RootOf(view->GetRootObject()), "Changed"));
    if (FHistory)
        FHistory->Add(view->GetFileName());
}

void TKorvaneMainForm::FileCloseItemClick()
{
    if (QMdiSubWindow* sub = FClient->currentSubWindow())
        sub->close();
}

int TKorvaneMainForm::CloseMsg(TAbstrMusicObject* root)
{
    const int answer = TCloseDialog::CloseMsg(root->GetName() + QString::fromLatin1(notSavedSuffix));
    // A question without an answer keeps everything open: nothing is lost that way.
    return answer == crSave || answer == crClose ? answer : crCancelClose;
}

int TKorvaneMainForm::CloseAnswer(TAbstrMusicForm* view, TAbstrMusicObject* root)
{
    const int answer = CloseMsg(root);
    if (answer != crSave)
        return answer;
    // "Save" saves as Save does: in place when the composition has its own
    // file, asking for a name only when it has none.
    SaveView(view);
    // A save whose dialog was cancelled, or that failed, leaves the work
    // unsaved: nothing closes then, as if the close had been cancelled.
    return attributeBool(root, "Changed") ? crCancelClose : crSave;
}

void TKorvaneMainForm::CloseProjectClick()
{
    try {
        TAbstrMusicForm* view = ActiveView();
        if (!view)
            return;
        view->Stop();
        TAbstrMusicObject* root = RootOf(view->GetRootObject());
        if (!root)
            return;
        if (attributeBool(root, "Changed")) {
            const int answer = CloseAnswer(view, root);
            if (answer == crCancelClose)
                return;
            root->SetAttributeValue(QStringLiteral("Changed"), QVariant(false));
        }
        QList<QMdiSubWindow*> children = ChildWindows();
        for (int i = children.size() - 1; i >= 0; --i) {
            auto* other = qobject_cast<TAbstrMusicForm*>(children[i]->widget());
            if (other && RootOf(other->GetRootObject()) == root)
                QMetaObject::invokeMethod(children[i], &QWidget::close, Qt::QueuedConnection);
        }
    } catch (...) {
    }
}

void TKorvaneMainForm::dragEnterEvent(QDragEnterEvent* e)
{
    if (FFactory && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TKorvaneMainForm::dropEvent(QDropEvent* e)
{
    if (!FFactory)
        return;
    const QList<QUrl> urls = e->mimeData()->urls();
    e->acceptProposedAction();
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            OpenDroppedFile(url.toLocalFile());
}

void TKorvaneMainForm::OpenDroppedFile(const QString& path)
{
    if (!FFactory || path.isEmpty() || path.size() > maxPath)
        return;
    try {
        // Current by the path the factory opened it as: a file that was
        // open already keeps the name its composition knows it by.
        if (FFactory->OpenFile(path) && FHistory)
            FHistory->Add(FFactory->GetOpenedFileName());
    } catch (...) {
    }
}

void TKorvaneMainForm::OpenHandedOverFile(const QString& path)
{
    // A second start while this one comes up: its file opens, and says what
    // went wrong, only once the window is there, after those handed over
    // before it.
    if (!FUp || !FHandedOver.isEmpty()) {
        if (!FTerminating)
            FHandedOver << path;
        return;
    }
    OpenDroppedFile(KVCleanCommandLine(path));
}

void TKorvaneMainForm::QueryCloseAll()
{
    // The marks are cleared once the whole pass has gone through: a close
    // cancelled at a later question leaves every composition's work marked.
    std::vector<TAbstrMusicObject*> answered;
    for (QMdiSubWindow* sub : ChildWindows()) {
        auto* view = qobject_cast<TAbstrMusicForm*>(sub->widget());
        if (!view)
            continue;
        try {
            TAbstrMusicObject* root = RootOf(view->GetRootObject());
            if (!root || std::find(answered.begin(), answered.end(), root) != answered.end())
                continue;
            if (attributeBool(root, "Changed") && CloseAnswer(view, root) == crCancelClose) {
                FCloseAllowed = false;
                return;
            }
            answered.push_back(root);
        } catch (...) {
        }
    }
    for (TAbstrMusicObject* root : answered) {
        try {
            root->SetAttributeValue(QStringLiteral("Changed"), QVariant(false));
        } catch (...) {
        }
    }
    FCloseAllowed = true;
}

void TKorvaneMainForm::closeEvent(QCloseEvent* e)
{
    QueryCloseAll();
    if (!FCloseAllowed) {
        e->ignore();
        return;
    }
    // Each view asks its own question and may still refuse.
    for (QMdiSubWindow* sub : ChildWindows())
        if (!sub->close()) {
            e->ignore();
            return;
        }
    StopButtonClick();
    WriteSettings();
    if (FHtmlHelp)
        FHtmlHelp(nullptr, " ", 29, 0);
    FormClose();
    e->accept();
}

void TKorvaneMainForm::FormClose()
{
    StopTimeThread();
    for (QAction* item : DeviceItems)
        DevicesMenu->removeAction(item);
    DeviceItems.clear();
    if (TabPageControl)
        TabPageControl->ClearImages();
    QCoreApplication::processEvents();
    FHistory.reset();
}
