// What the test view modules share: a window on the root of a tree that
// registers itself with the root and leaves it when closed, whose state block
// is the letters "VIEW" and its view index, and which keeps the state block it
// is given (property "loadedState"); and the bodies of the exported
// CreateView and RestoreView. Header-only, since it is built into modules.
#pragma once

#include <QByteArray>
#include <QCloseEvent>
#include <QVariant>

#include "abstrmusicobject.h"
#include "fakemusicform.h"

class RootView : public FakeMusicForm {
public:
    RootView(TAbstrMusicObject* root, int viewIndex) : Root(root), ViewIndex(viewIndex)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        Root->AddView(this);
    }

    void closeEvent(QCloseEvent* e) override
    {
        if (Root)
            Root->RemoveView(this);
        Root = nullptr;
        e->accept();
    }

    int GetViewIndex() override { return ViewIndex; }
    TAbstrMusicObject* GetRootObject() override { return Root; }
    int SaveState(char*& buffer) override
    {
        buffer = new char[5]{'V', 'I', 'E', 'W', char('0' + ViewIndex)};
        return 5;
    }
    void LoadState(const char* buffer, int size) override
    {
        setProperty("loadedState", QByteArray(buffer, size));
    }

private:
    TAbstrMusicObject* Root;
    int ViewIndex;
};

// The view already open on the tree's root at the index, or a new one.
template <class View>
TAbstrMusicForm* CreateRootView(TAbstrMusicObject* obj, int viewIndex)
{
    TAbstrMusicObject* root = RootOf(obj);
    if (!root)
        return nullptr;
    if (TAbstrMusicForm* open = root->FindView(viewIndex))
        return open;
    return new View(root, viewIndex);
}

// A new view on the tree's root, unless one is open at the index already.
template <class View>
TAbstrMusicForm* RestoreRootView(TAbstrMusicObject* obj, int viewIndex)
{
    TAbstrMusicObject* root = RootOf(obj);
    if (!root || root->FindView(viewIndex))
        return nullptr;
    return new View(root, viewIndex);
}
