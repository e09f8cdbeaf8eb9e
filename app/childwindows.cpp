// The frame's child windows: which view is active, the commands' state that
// follows the active view, and the Window menu's arrangements.
#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>

#include "absmusicform.h"
#include "abstriocontroller.h"
#include "filehistory.h"
#include "mainform.h"
#include "mainformutil.h"

// StackingOrder lists the windows from the bottom up, so reversing it puts the topmost window
// first.
QList<QMdiSubWindow*> TKorvaneMainForm::ChildWindows() const
{
    // Topmost first, as the frame stacks them.
    QList<QMdiSubWindow*> children = FClient->subWindowList(QMdiArea::StackingOrder);
    std::reverse(children.begin(), children.end());
    return children;
}

// Hidden and minimised windows count as children too.
bool TKorvaneMainForm::HasChildren() const { return !FClient->subWindowList().isEmpty(); }

bool TKorvaneMainForm::HasActiveChild() const { return FClient->currentSubWindow() != nullptr; }

TAbstrMusicForm* TKorvaneMainForm::ActiveChildView() const
{
    QMdiSubWindow* sub = FClient->currentSubWindow();
    // Unlike ActiveView, this returns the view even when it is hidden; a child that is not a music
    // form gives null.
    return sub ? qobject_cast<TAbstrMusicForm*>(sub->widget()) : nullptr;
}

TAbstrMusicForm* TKorvaneMainForm::ActiveView() const
{
    QMdiSubWindow* sub = FClient->currentSubWindow();
    // Commands act only on a visible view, so a hidden window or a hidden view counts as none.
    if (!sub || sub->isHidden())
        return nullptr;
    auto* view = qobject_cast<TAbstrMusicForm*>(sub->widget());
    return view && !view->isHidden() ? view : nullptr;
}

void TKorvaneMainForm::UpdateFrame()
{
    for (QWidget* control : std::initializer_list<QWidget*>{txtStart, txtEnd, StartBar1, EndBar1})
        control->setEnabled(HasChildren());
    // Compose and Save are switched off first, so an exception partway through leaves them off.
    try {
        Compose->setEnabled(false);
        btnCompose->setEnabled(false);
        FileSaveItem->setEnabled(false);
        if (TAbstrMusicForm* view = ActiveChildView()) {
            const int deviceID = view->GetDeviceID();
            TAbstrMusicObject* root = RootOf(view->GetRootObject());
            // The bar and tick figures cached for the frame come from the active view's root
            // composition.
            FTicksPerMeasure = attributeInt(root, "TicksPerMeasure");
            FMeasures = attributeInt(root, "Measures");
            FTicksPerBeat = attributeInt(root, "TicksPerBeat");
            FileSaveItem->setEnabled(attributeBool(root, "Changed"));
            int state = 0;
            // Without a controller, RefreshTransport gets state 0.
            if (FIOController) {
                FIOController->SelectDevice(deviceID);
                state = FIOController->GetState();
            }
            RefreshTransport(state, false);
            Compose->setEnabled(true);
            btnCompose->setEnabled(true);
            const QString fileName = view->GetFileName();
            // A view with a file name enables Save even when its composition has not changed.
            if (!fileName.isEmpty()) {
                if (FHistory)
                    FHistory->Add(fileName);
                FileSaveItem->setEnabled(true);
            }
        } else if (!HasActiveChild() && FHistory) {
            FHistory->Add(QString());
        }
    } catch (...) {
    }
    // Outside the try block, so these run even after an exception above.
    const bool children = HasChildren();
    FileCloseItem->setEnabled(children);
    CloseProject->setEnabled(children);
    FileSaveAsItem->setEnabled(children);
    if (SaveButton)
        SaveButton->setEnabled(children);
    for (QAction* item : WindowItems)
        item->setEnabled(children);
    UpdateEditMenu();
    UpdateAnalysisMenu();
}

void TKorvaneMainForm::TileChildren(bool horizontally)
{
    // Horizontal tiling stacks wide windows one above the other; vertical
    // tiling sets tall windows side by side.
    QList<QMdiSubWindow*> children;
    // Minimised and hidden windows take no share of the area.
    for (QMdiSubWindow* sub : FClient->subWindowList(QMdiArea::CreationOrder))
        if (!sub->isMinimized() && !sub->isHidden())
            children << sub;
    if (children.isEmpty())
        return;
    const QRect area = FClient->viewport()->rect();
    const int n = int(children.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = children[i];
        // showNormal first, because a maximised or minimised window would not take the geometry
        // set next.
        sub->showNormal();
        if (horizontally) {
            // A 600-pixel height with 4 windows gives 150 each, at y 0, 150, 300 and 450; the
            // pixels the division drops stay empty.
            const int h = area.height() / n;
            sub->setGeometry(0, i * h, area.width(), h);
        } else {
            const int w = area.width() / n;
            sub->setGeometry(i * w, 0, w, area.height());
        }
    }
}

void TKorvaneMainForm::MinimizeAll()
{
    QList<QMdiSubWindow*> children = FClient->subWindowList(QMdiArea::CreationOrder);
    // Minimised in reverse order of creation.
    for (int i = children.size() - 1; i >= 0; --i)
        children[i]->showMinimized();
}

void TKorvaneMainForm::ArrangeIcons()
{
    // The minimised windows lined up along the bottom of the client area.
    const QRect area = FClient->viewport()->rect();
    int x = 0, y = area.bottom();
    for (QMdiSubWindow* sub : FClient->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
        // The test for x above 0 keeps a window wider than the area at the start of its row
        // instead of wrapping without end.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        // The window's bottom sits on y: with a bottom of 599 and a height of 30, its top is 570.
        // Each new row rises by the height of the window that wrapped.
        sub->move(x, y - size.height() + 1);
        x += size.width();
    }
}
