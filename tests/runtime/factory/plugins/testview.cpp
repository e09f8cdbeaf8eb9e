// A test view module (TF_CAPTION, TF_VIEW_ID; TF_NO_CREATE leaves out
// CreateView): a window on the root of a tree that shows itself and counts
// the WM_REFRESHVIEW messages it gets (property "refreshCount").
#include <QEvent>
#include <QVariant>

#include "abstrfactory.h"
#include "kvexport.h"
#include "rootview.h"
#include "typeid.h"

namespace {

class TfView : public RootView {
public:
    TfView(TAbstrMusicObject* root, int viewIndex) : RootView(root, viewIndex)
    {
        setProperty("refreshCount", 0);
        show();
    }

    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Type(WM_REFRESHVIEW)) {
            setProperty("refreshCount", property("refreshCount").toInt() + 1);
            return true;
        }
        return RootView::event(e);
    }
};

}  // namespace

KV_EXPORT const char* GetViewName() { return TF_CAPTION; }
KV_EXPORT int GetUniqueID() { return kvTypeId(TF_VIEW_ID); }

#ifndef TF_NO_CREATE
KV_EXPORT TAbstrMusicForm* CreateView(TAbstrFactory*, TAbstrMusicObject* obj, int viewIndex)
{
    return CreateRootView<TfView>(obj, viewIndex);
}
#endif

KV_EXPORT TAbstrMusicForm* RestoreView(TAbstrFactory*, TAbstrMusicObject* obj, int viewIndex)
{
    return RestoreRootView<TfView>(obj, viewIndex);
}
