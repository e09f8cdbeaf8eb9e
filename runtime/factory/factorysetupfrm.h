// The set-up form: it holds the view modules of the "Views" folder as items
// of its "Views" menu (one of them the default that new compositions open
// in) and the file dialogs of opening, saving and picking pictures.
#pragma once

#include <QAction>
#include <QDialog>
#include <QString>
#include <vector>

#include "abstrfactory.h"
#include "kvexport.h"
#include "kvmodules.h"

class QActionGroup;
class QFileDialog;
class QMenu;
class TFactory;

// One view module: the module, its index among the view modules and its
// entry points. The item frees its module when it is destroyed.
class KV_API TViewsMenuItem : public QAction {
    Q_OBJECT
public:
    TViewsMenuItem(QObject* owner, TModuleHandle module, int viewIndex);
    ~TViewsMenuItem() override;

    TModuleHandle Module;
    int ViewIndex;
    TKVCreateView CreateViewProc = nullptr;
    TKVRestoreView RestoreViewProc = nullptr;
    TKVGetViewID GetUniqueIDProc = nullptr;
    bool IsDefaultItem = false;  // the menu's default item (the general editor)
};

class KV_API TSetUpForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetUpForm(TFactory* factory);

    TFactory* Factory;
    TViewsMenuItem* DefaultView = nullptr;
    std::vector<TViewsMenuItem*> ViewItems;

    // The first view module whose caption equals caption without regard to
    // case; -1 when none.
    int IndexOfView(const QString& caption) const;
    TViewsMenuItem* ItemAt(int index) const;
    void MakeDefault(TViewsMenuItem* item);

    // Made on first use.
    QFileDialog* OpenDialog();
    QFileDialog* SaveDialog();
    QFileDialog* PictureDialog();

private:
    void ScanViews();

    QMenu* ViewsMenu;
    QActionGroup* ViewGroup;
    QFileDialog* OpenDlg = nullptr;
    QFileDialog* SaveDlg = nullptr;
    QFileDialog* PictureDlg = nullptr;
};
