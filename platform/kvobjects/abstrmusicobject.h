// A node of the composition tree: parent, parameters, name and file name,
// children for containers, views, attributes, Signal, saving, the compose
// walk and drawing. Implemented by TMusicObject and TMusicContainer.
#pragma once

#include <QRect>
#include <QString>
#include <QVariant>
#include <stdexcept>
#include <vector>

#include "abstrparameters.h"
#include "amoevent.h"
#include "kvexport.h"

class QWidget;
class TAbstrKVFiler;
class TAbstrMusicForm;
class TAbstrCompEnvironment;

enum TChildPosition : uint8_t { cpFirst = 0, cpBefore = 1, cpAfter = 2, cpLast = 3 };

// Thrown by a leaf asked to hold children.
class KV_API ENotContainer : public std::runtime_error {
public:
    ENotContainer() : std::runtime_error("This object does not support children objects!") {}
};

using TParametersVector = std::vector<TAbstrParameters*>;

class KV_API TAbstrMusicObject : public TAMOCodes {
public:
    virtual ~TAbstrMusicObject() = default;

    virtual QString& GetName() = 0;
    virtual QString& GetFileName() = 0;
    virtual TAbstrMusicObject* GetParent() = 0;
    virtual TAbstrParameters* GetParameters() = 0;
    virtual TAbstrMusicObject* Clone() = 0;
    virtual void CollectParameters(TParametersVector& out, int mask) = 0;
    virtual void CollectObjects(std::vector<TAbstrMusicObject*>& out) = 0;
    virtual bool IsContainer() = 0;
    virtual bool HasViews() = 0;
    virtual TAbstrMusicForm* FindView(int viewIndex) = 0;
    virtual void SetParent(TAbstrMusicObject* parent) = 0;
    virtual void SetName(const QString& name) = 0;
    virtual void SetFileName(const QString& name) = 0;
    virtual void SetParameters(TAbstrParameters* parms) = 0;
    virtual int GetAttributeValue(const QString& name, QVariant& value) = 0;
    virtual int SetAttributeValue(const QString& name, const QVariant& value) = 0;
    virtual int Signal(AMOEvent event, int value) = 0;
    virtual int AddChild(TAbstrMusicObject* child, TAbstrMusicObject* ref, TChildPosition pos) = 0;
    virtual void RemoveChild(TAbstrMusicObject* child) = 0;
    virtual void AddView(QWidget* view) = 0;
    virtual void RemoveView(QWidget* view) = 0;
    virtual void RefreshViews() = 0;
    virtual void Display(TAbstrMusicForm& view, QRect& row, int from, int to) = 0;
    virtual void SetDisplayInfo(const TDataDisplayInfo& info) = 0;
    virtual void GetDisplayInfo(TDataDisplayInfo& info) = 0;
    virtual int Save(TAbstrKVFiler& filer) = 0;
    virtual int SaveToStream(unsigned char** buffer) = 0;
    virtual void LoadFromStream(const unsigned char* buffer, int size) = 0;
    virtual void PreCompose(TAbstrCompEnvironment& env, int start, int end) = 0;
    virtual int Compose(TAbstrCompEnvironment& env, int time) = 0;
    virtual void PostCompose(TAbstrCompEnvironment& env, int time) = 0;
};

// Follows GetParent up to the root (null stays null).
inline TAbstrMusicObject* RootOf(TAbstrMusicObject* node)
{
    while (node && node->GetParent())
        node = node->GetParent();
    return node;
}

// Whether `object` lies in `ancestor`'s subtree: true for the ancestor
// itself; otherwise each node from `object` up that still has a parent is
// compared, so a root counts as the ancestor only of itself.
inline bool IsAncestorObject(TAbstrMusicObject* ancestor, TAbstrMusicObject* object)
{
    if (object == ancestor)
        return true;
    for (TAbstrMusicObject* node = object; node; node = node->GetParent()) {
        if (!node->GetParent())
            return false;
        if (node == ancestor)
            return true;
    }
    return false;
}

// The user changed something that the composition's file keeps: its root
// marks itself changed, so that closing asks.
inline void MarkCompositionChanged(TAbstrMusicObject* node)
{
    if (TAbstrMusicObject* root = RootOf(node))
        root->Signal(TAbstrMusicObject::amoContentsChanged, 0);
}
