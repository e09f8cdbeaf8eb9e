// A music object for tests: records the Signal calls it gets, answers
// GetParent, CollectParameters and GetAttributeValue from a hand-built tree,
// does nothing else.
#pragma once

#include <map>
#include <vector>

#include <QVariant>

#include "abstrmusicobject.h"

class FakeMusicObject : public TAbstrMusicObject {
public:
    // The arguments of one Signal call, kept in Signals in call order.
    struct SignalCall {
        AMOEvent Event;
        int Value;
    };

    explicit FakeMusicObject(TAbstrParameters* parms = nullptr) : Parameters(parms) {}

    std::vector<SignalCall> Signals;
    // What Signal returns to each call; 1 unless a test changes it.
    int SignalResult = 1;
    TAbstrMusicObject* Parent = nullptr;
    TAbstrParameters* Parameters = nullptr;     // not owned
    std::vector<TAbstrMusicObject*> Children;   // not owned
    QString Name, FileName;
    // What IsContainer answers; true unless a test changes it.
    bool Container = true;
    std::map<QString, QVariant> Attributes;  // what GetAttributeValue answers

    // Appends a child (not owned) and makes this its parent.
    void Adopt(FakeMusicObject& child)
    {
        // Sets Parent directly rather than through SetParent; the child must outlive this object.
        Children.push_back(&child);
        child.Parent = this;
    }
    int CountSignals(AMOEvent event) const
    {
        int n = 0;
        // Adds 1 for each matching call, so three Signal calls of which two carry the event give
        // 2.
        for (const SignalCall& c : Signals)
            n += c.Event == event;
        return n;
    }

    QString& GetName() override { return Name; }
    QString& GetFileName() override { return FileName; }
    TAbstrMusicObject* GetParent() override { return Parent; }
    TAbstrParameters* GetParameters() override { return Parameters; }
    TAbstrMusicObject* Clone() override { return nullptr; }
    // This node's parameters, then each child's subtree in order; a negative
    // mask, as a container answers it, lists each direct child's parameters
    // and looks through a child without any.
    void CollectParameters(TParametersVector& out, int mask) override
    {
        // This node's own parameters are skipped; a child with none is searched with the same
        // negative mask, so a root with children A (pA) and B (none, with child C holding pC)
        // gives pA, pC.
        if (mask < 0) {
            for (TAbstrMusicObject* child : Children) {
                if (TAbstrParameters* parms = child->GetParameters())
                    out.push_back(parms);
                else
                    child->CollectParameters(out, mask);
            }
            return;
        }
        // For any mask of zero or more the order is this node's parameters, then each child's
        // subtree; the same tree with root parameters pR gives pR, pA, pC.
        if (Parameters)
            out.push_back(Parameters);
        for (TAbstrMusicObject* child : Children)
            child->CollectParameters(out, mask);
    }
    void CollectObjects(std::vector<TAbstrMusicObject*>& out) override
    {
        // The object itself comes before its children, subtree by subtree.
        out.push_back(this);
        for (TAbstrMusicObject* child : Children)
            child->CollectObjects(out);
    }
    bool IsContainer() override { return Container; }
    bool HasViews() override { return false; }
    TAbstrMusicForm* FindView(int) override { return nullptr; }
    void SetParent(TAbstrMusicObject* parent) override { Parent = parent; }
    void SetName(const QString& name) override { Name = name; }
    void SetFileName(const QString& name) override { FileName = name; }
    void SetParameters(TAbstrParameters* parms) override { Parameters = parms; }
    int GetAttributeValue(const QString& name, QVariant& value) override
    {
        const auto found = Attributes.find(name);
        if (found == Attributes.end())
            return 0;
        // value is written only when the name is found; the result is 1 when found and 0
        // otherwise.
        value = found->second;
        return 1;
    }
    int SetAttributeValue(const QString&, const QVariant&) override { return 0; }
    int Signal(AMOEvent event, int value) override
    {
        // Recorded before the answer, so a test sees the call even when SignalResult reports
        // failure.
        Signals.push_back({event, value});
        return SignalResult;
    }
    int AddChild(TAbstrMusicObject* child, TAbstrMusicObject*, TChildPosition) override
    {
        // The sibling and position are ignored and the child is appended at the end; the parent is
        // set through the child's own SetParent, and the result is always 1.
        Children.push_back(child);
        child->SetParent(this);
        return 1;
    }
    void RemoveChild(TAbstrMusicObject* child) override
    {
        // Removes only the first match and leaves the child's Parent as it was; a child not
        // present is ignored.
        for (auto it = Children.begin(); it != Children.end(); ++it)
            if (*it == child) {
                Children.erase(it);
                return;
            }
    }
    void AddView(QWidget*) override {}
    void RemoveView(QWidget*) override {}
    void RefreshViews() override {}
    void Display(TAbstrMusicForm&, QRect&, int, int) override {}
    void SetDisplayInfo(const TDataDisplayInfo&) override {}
    void GetDisplayInfo(TDataDisplayInfo&) override {}
    int Save(TAbstrKVFiler&) override { return 0; }
    int SaveToStream(unsigned char**) override { return 0; }
    void LoadFromStream(const unsigned char*, int) override {}
    void PreCompose(TAbstrCompEnvironment&, int, int) override {}
    // Compose answers 1 for any time; the other composing calls do nothing.
    int Compose(TAbstrCompEnvironment&, int) override { return 1; }
    void PostCompose(TAbstrCompEnvironment&, int) override {}
};
