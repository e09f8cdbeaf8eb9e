/*
 * Builds a sample composition tree through a factory and a composition engine. Composition makes
 * the root and clears its default tracks, Object, Track and Algorithm add nodes, and Control,
 * Range, Set and Instrument adjust them. Patch lets a callback edit an object's raw parameter
 * block, which is saved out and then loaded back in. Every failure goes through Fail, which keeps
 * the first message, and Save writes nothing once any message is recorded.
 */
#include "sampleworld.h"

#include <QVariant>
#include <vector>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstriodevice.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "typeid.h"
#include "variableproperties.h"

namespace {

constexpr int kNoteTrack = kvTypeId("TRAK");

// The block is taken by value, so the writable data() pointer handed to LoadFromStream belongs to
// this copy and not to the caller's array.
void load(TAbstrParameters* parms, QByteArray block)
{
    parms->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
}

}  // namespace

TSampleWorld::TSampleWorld(TAbstrFactory* factory, TAbstrCompositionEngine* engine)
    : Factory(factory), Engine(engine)
{
}

// Later failures are dropped, so Error names the first step that went wrong.
void TSampleWorld::Fail(const QString& text)
{
    if (Error.isEmpty())
        Error = text;
}

// Returns the root even when it is null, so callers must test it before adding children.
TRoot TSampleWorld::Composition(int measures, int sharps, bool minor)
{
    TRoot root(Factory->NewComposition());
    if (!root) {
        Fail(QStringLiteral("No composition kind"));
        return root;
    }
    // The new composition's eight default tracks make way for the sample's own.
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    // Only nodes whose parent is the root are removed and deleted; the root itself is skipped.
    for (TAbstrMusicObject* node : nodes)
        if (node != root.get() && node->GetParent() == root.get()) {
            root->RemoveChild(node);
            delete node;
        }
    TAbstrParameters* parms = root->GetParameters();
    parms->SetAttributeValue(QStringLiteral("Measures"), measures);
    parms->SetAttributeValue(QStringLiteral("KeySignature"), sharps);
    // Minor is stored as 1 and major as 0.
    parms->SetAttributeValue(QStringLiteral("Tonality"), minor ? 1 : 0);
    return root;
}

// An empty block leaves the new parameters at their defaults. The node is always appended after
// its existing siblings.
TAbstrMusicObject* TSampleWorld::Object(TAbstrMusicObject* parent, int kind, const QString& name,
                                        const QByteArray& block)
{
    TAbstrParameters* parms = Factory->CreateParameters(kind, nullptr);
    if (!parms) {
        Fail(QStringLiteral("No kind %1 in Components").arg(kvTypeIdText(kind)));
        return nullptr;
    }
    if (!block.isEmpty())
        load(parms, block);
    TAbstrMusicObject* node = Factory->CreateMusicObject(parms);
    node->SetName(name);
    parent->AddChild(node, nullptr, cpLast);
    return node;
}

// Returns null if the track kind is missing. The pitch range, channel and patch are only applied
// once the track exists.
TAbstrMusicObject* TSampleWorld::Track(TAbstrMusicObject* parent, const TTrackSpec& spec)
{
    TAbstrMusicObject* track = Object(parent, kNoteTrack, QString::fromUtf8(spec.Name));
    if (!track)
        return nullptr;
    Range(track, "Pitch", spec.Low, spec.High, spec.Start);
    Instrument(track, "Channel", spec.Channel);
    Instrument(track, "Patch", spec.Patch);
    return track;
}

TAbstrMusicObject* TSampleWorld::Algorithm(TAbstrMusicObject* target, int kind, const QByteArray& block)
{
    TAbstrMusicObject* node = Factory->InsertAlgorithm(target, kind);
    if (!node) {
        Fail(QStringLiteral("No algorithm %1 in Plugins").arg(kvTypeIdText(kind)));
        return nullptr;
    }
    if (!block.isEmpty()) {
        load(node->GetParameters(), block);
        // The block may bring its own list of variables: the tree's names
        // come back the way a change of the tree brings them.
        TAbstrMusicObject* root = node;
        // Climbs to the topmost ancestor so the change signal reaches the whole tree.
        while (root->GetParent())
            root = root->GetParent();
        root->Signal(TAMOCodes::amoStructureChanged, 0);
    }
    return node;
}

void TSampleWorld::Control(TAbstrMusicObject* algorithm, const QStringList& variables)
{
    auto* algo = algorithm ? dynamic_cast<TAbstrAlgoParameters*>(algorithm->GetParameters()) : nullptr;
    if (!algo) {
        Fail(QStringLiteral("Control: not an algorithm"));
        return;
    }
    QStringList missing = variables;
    // Every control variable the algorithm offers is either selected or cleared, so variables that
    // are not listed end up deselected.
    for (int i = 0; i < algo->GetControlVariableCount(); ++i) {
        const QString& name = algo->GetControlVariableName(i);
        const bool wanted = variables.contains(name, Qt::CaseInsensitive);
        algo->SetControlVariableSelected(i, wanted);
        missing.removeAll(name);
    }
    // Whatever remains in missing is a requested name that the algorithm never offered.
    if (!missing.isEmpty())
        Fail(QStringLiteral("%1 lists no %2").arg(algorithm->GetName(), missing.join(QStringLiteral(", "))));
}

void TSampleWorld::Patch(TAbstrMusicObject* object, const std::function<bool(QByteArray&)>& change)
{
    TAbstrParameters* parms = object ? object->GetParameters() : nullptr;
    unsigned char* raw = nullptr;
    // With a null object the size is 0, and the callback receives an empty block. The buffer
    // SaveToStream allocates is freed with delete[] once it has been copied.
    const int size = parms ? parms->SaveToStream(&raw, 0) : 0;
    QByteArray block(reinterpret_cast<const char*>(raw), size);
    delete[] raw;
    // When the callback rejects the block, the parameters are not reloaded and stay as they were.
    if (!change(block)) {
        Fail(QStringLiteral("%1: its block is not as expected").arg(object ? object->GetName() : QString()));
        return;
    }
    load(parms, block);
}

// A note track keeps the user's range as the defaults a reset returns to,
// which only its own block (layout 501: the record count at 32, then records
// of seventeen 32-bit fields) or its window sets.
void TSampleWorld::Range(TAbstrMusicObject* object, const char* variable, int low, int high, int start)
{
    const int index = Engine->FindVariable(QString::fromLatin1(variable));
    Patch(object, [&](QByteArray& block) {
        auto field = [&](int offset) { return reinterpret_cast<int32_t*>(block.data() + offset); };
        // Rejects an unknown variable, a block shorter than the 36-byte header, or any layout
        // other than 501.
        if (index < 0 || block.size() < 36 || *field(0) != 501)
            return false;
        const int count = *field(32);
        // Record r spans bytes 36+68r to 36+68(r+1). For example, a 172-byte block holds at most
        // two records, whatever the count says.
        for (int r = 0; r < count && 36 + 68 * (r + 1) <= block.size(); ++r) {
            const int at = 36 + 68 * r;
            // The field at offset 4 of a record holds the variable's index.
            if (*field(at + 4) != index)
                continue;
            for (const auto& [offset, value] :
                 {std::pair{20, high}, {24, low}, {28, start}, {32, start}, {44, high}, {48, low}, {52, start}})
                *field(at + offset) = value;
            // Only the first record that matches the index is rewritten.
            return true;
        }
        // Having no record for the variable counts as an unexpected block, so Patch reports it.
        return false;
    });
}

// A null object is ignored silently, without calling Fail.
void TSampleWorld::Set(TAbstrMusicObject* object, const char* attribute, int value)
{
    if (object)
        object->GetParameters()->SetAttributeValue(QString::fromLatin1(attribute), value);
}

void TSampleWorld::Instrument(TAbstrMusicObject* object, const char* attribute, int value)
{
    TAbstrInstrument* instrument = object ? object->GetParameters()->GetInstrument() : nullptr;
    if (!instrument) {
        Fail(QStringLiteral("No instrument: is the input/output controller beside the tool?"));
        return;
    }
    instrument->SetAttributeValue(QString::fromLatin1(attribute), value);
}

// A negative result means the engine has no such variable, which Range also treats as a failure.
int TSampleWorld::VariableIndex(const char* name) const
{
    return Engine->FindVariable(QString::fromLatin1(name));
}

void TSampleWorld::Save(TAbstrMusicObject* root, const QString& path)
{
    // Nothing is written once any failure has been recorded.
    if (Error.isEmpty())
        Factory->Save(path, root);
}
