// A leaf of the composition tree: it holds one parameter object, a name, the
// project's file name, the view windows open on it and how it is drawn. The
// container derives from it; only the factory and the project reader make
// nodes.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "abstrmusicobject.h"
#include "filestamp.h"
#include "kvexport.h"

class KVByteReader;
class KVByteWriter;

class KV_API TMusicObject : public TAbstrMusicObject {
public:
    explicit TMusicObject(TAbstrMusicObject* parent = nullptr);
    ~TMusicObject() override;

    TMusicObject(const TMusicObject&) = delete;
    TMusicObject& operator=(const TMusicObject&) = delete;

    QString& GetName() override;
    QString& GetFileName() override;
    TAbstrMusicObject* GetParent() override;
    TAbstrParameters* GetParameters() override;
    TAbstrMusicObject* Clone() override;
    void CollectParameters(TParametersVector& out, int mask) override;
    void CollectObjects(std::vector<TAbstrMusicObject*>& out) override;
    bool IsContainer() override;
    bool HasViews() override;
    TAbstrMusicForm* FindView(int viewIndex) override;
    void SetParent(TAbstrMusicObject* parent) override;
    void SetName(const QString& name) override;
    void SetFileName(const QString& name) override;
    void SetParameters(TAbstrParameters* parms) override;
    int GetAttributeValue(const QString& name, QVariant& value) override;
    int SetAttributeValue(const QString& name, const QVariant& value) override;
    int Signal(AMOEvent event, int value) override;
    int AddChild(TAbstrMusicObject* child, TAbstrMusicObject* ref, TChildPosition pos) override;
    void RemoveChild(TAbstrMusicObject* child) override;
    void AddView(QWidget* view) override;
    void RemoveView(QWidget* view) override;
    void RefreshViews() override;
    void Display(TAbstrMusicForm& view, QRect& row, int from, int to) override;
    void SetDisplayInfo(const TDataDisplayInfo& info) override;
    void GetDisplayInfo(TDataDisplayInfo& info) override;
    int Save(TAbstrKVFiler& filer) override;
    int SaveToStream(unsigned char** buffer) override;
    void LoadFromStream(const unsigned char* buffer, int size) override;
    void PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    int Compose(TAbstrCompEnvironment& env, int time) override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;

    // The number of view slots, empty ones included (the project file stores
    // one entry per slot).
    int GetViewSlotCount() const { return int(Views.size()); }
    // The view windows registered now, empty slots left out.
    std::vector<QWidget*> RegisteredViews() const;

    // The project file as this composition last read or wrote it: a save
    // in place finds out by it whether someone else has changed the file
    // since. Unknown for a composition of no project file.
    const KVFileStamp& GetFileStamp() const { return FileStamp; }
    void SetFileStamp(const KVFileStamp& stamp) { FileStamp = stamp; }

protected:
    // The copy's name: "Copy of " before the name, unless it already says so.
    static QString CopyName(const QString& name);
    // Copies what a clone shares with this node into a new parentless node.
    void CopyInto(TMusicObject& copy) const;
    // The name part of the node's record in a project file.
    void WriteNameRecord(KVByteWriter& out) const;
    void ReadNameRecord(KVByteReader& in);
    // What a kind of node stores after its name record (a root container:
    // the state of its views); a leaf stores nothing more.
    virtual void WriteRecordTail(KVByteWriter& out);
    virtual void ReadRecordTail(KVByteReader& in);
    // Sends WM_REFRESHVIEW to this node's own visible views.
    void RefreshOwnViews();
    // A running composition of this node's tree is stopped before the tree
    // loses a node (the worker walks the tree without locks).
    void StopComposingTree();

    TAbstrMusicObject* Parent;
    TAbstrParameters* Parameters = nullptr;  // owned
    // View slots; a view window deleted without leaving counts as an empty slot.
    std::vector<QPointer<QWidget>> Views;
    QString Name;
    QString FileName;
    KVFileStamp FileStamp;
    TDataDisplayInfo DisplayInfo;
};

// True when the node holds a parameter object of a fixed-position kind.
KV_API bool kvIsFixedPosition(TAbstrMusicObject* node);
