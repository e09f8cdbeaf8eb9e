// A node of the composition tree that holds ordered children: the order is
// the display and composing order, fixed-position kinds stay at the head of
// the root, and every change of the children is announced to the root.
#pragma once

#include <vector>

#include "kvexport.h"
#include "musicobject.h"

class KV_API TMusicContainer : public TMusicObject {
public:
    explicit TMusicContainer(TAbstrMusicObject* parent = nullptr);
    ~TMusicContainer() override;

    TAbstrMusicObject* Clone() override;
    void CollectParameters(TParametersVector& out, int mask) override;
    void CollectObjects(std::vector<TAbstrMusicObject*>& out) override;
    bool IsContainer() override;
    int GetAttributeValue(const QString& name, QVariant& value) override;
    int SetAttributeValue(const QString& name, const QVariant& value) override;
    int Signal(AMOEvent event, int value) override;
    int AddChild(TAbstrMusicObject* child, TAbstrMusicObject* ref, TChildPosition pos) override;
    void RemoveChild(TAbstrMusicObject* child) override;
    void RefreshViews() override;
    int Save(TAbstrKVFiler& filer) override;
    void PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    int Compose(TAbstrCompEnvironment& env, int time) override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;

    int GetChildCount() const { return int(Children.size()); }
    TAbstrMusicObject* GetChild(int index) const;

    // Appends a new parentless node without announcing it: the project
    // reader adds a whole file's nodes this way and announces the tree once,
    // so that reading stays linear in the number of nodes.
    void AppendUnannounced(TAbstrMusicObject* child);

protected:
    // The root stores the state of each view open on it.
    void WriteRecordTail(KVByteWriter& out) override;
    void ReadRecordTail(KVByteReader& in) override;

private:
    // Asks the own parameter object, then the children until one answers 0.
    template <typename Ask>
    int FanOut(Ask ask);
    // The position of cpFirst: after the fixed children that lead the list.
    size_t FirstFreePosition() const;

    std::vector<TAbstrMusicObject*> Children;  // owned
    bool Destroying = false;
};
