// A test view module for the filers, captioned "General Editor" with the id
// "FVW0": a window on the root of a tree whose state block is the letters
// "VIEW" and its view index, and which keeps the state it is given
// (property "loadedState").
#include <QByteArray>
#include <QCloseEvent>
#include <QVariant>

#include "absmusicform.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "kvexport.h"
#include "typeid.h"

namespace {

class FkView : public TAbstrMusicForm {
public:
    FkView(TAbstrMusicObject* root, int viewIndex) : Root(root), ViewIndex(viewIndex)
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

    const QString& GetRootName() override { return Text; }
    const QString& GetFileName() override { return Text; }
    int GetViewIndex() override { return ViewIndex; }
    void GetTimelineInfo(TTimelineInfo&) override {}
    int GetDeviceID() override { return 0; }
    int GetCursorTime() override { return 0; }
    TAbstrMusicObject* GetRootObject() override { return Root; }
    TAbstrMusicObject* GetSelectedObject() override { return nullptr; }
    int GetStartTime() override { return 0; }
    int GetEndTime() override { return 0; }
    int GetPlayStart() override { return 0; }
    int GetPlayEnd() override { return 0; }
    int GetAuxValue1() override { return 0; }
    int GetAuxValue2() override { return 0; }
    void SelectObject(TAbstrMusicObject*) override {}
    void SetStartTime(int) override {}
    void SetEndTime(int) override {}
    void SetPlayStart(int) override {}
    void SetPlayEnd(int) override {}
    void SetAuxValue1(int) override {}
    void SetAuxValue2(int) override {}
    void Save() override {}
    void SaveAs() override {}
    void RebuildView() override {}
    void TimeToText(int, QString&) override {}
    int TextToTime(QString&) override { return 0; }
    void DrawEventText(const QRect&, const QString&, int, int) override {}
    void DrawRowTitle(const QRect&, const QString&) override {}
    void DrawEventImage(const QRect&, const TMEvent*, const QImage*, bool, int, int) override {}
    void DrawEventBlock(const QRect&, const TMEvent*, int, int) override {}
    void DrawEventLine(const QRect&, const TMEvent*, int, int, int) override {}
    void DrawVerticalLine(const QRect&, const TMEvent*, int, int) override {}
    void DrawPoint(const QRect&, const TMEvent*, int, int) override {}
    void Compose(bool) override {}
    void ComposeSelected(bool) override {}
    void Play() override {}
    void Record() override {}
    void Stop() override {}
    void ShowPlayPosition(int) override {}
    int ExecuteEditor(TAbstrEditor*) override { return 0; }
    int ExecuteAnalysis(TAbstrAnalysis*) override { return 0; }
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
    QString Text;
};

}  // namespace

KV_EXPORT const char* GetViewName() { return "General Editor"; }
KV_EXPORT int GetUniqueID() { return kvTypeId("FVW0"); }

KV_EXPORT TAbstrMusicForm* CreateView(TAbstrFactory*, TAbstrMusicObject* obj, int viewIndex)
{
    TAbstrMusicObject* root = RootOf(obj);
    if (!root)
        return nullptr;
    if (TAbstrMusicForm* open = root->FindView(viewIndex))
        return open;
    return new FkView(root, viewIndex);
}

KV_EXPORT TAbstrMusicForm* RestoreView(TAbstrFactory*, TAbstrMusicObject* obj, int viewIndex)
{
    TAbstrMusicObject* root = RootOf(obj);
    if (!root || root->FindView(viewIndex))
        return nullptr;
    return new FkView(root, viewIndex);
}
