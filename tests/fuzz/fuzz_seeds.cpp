// Writes the seeds of the fuzz targets from what the program itself writes:
//   fuzz_seeds OUT [PROJECT.kvp...]
// OUT/project/ gets a new composition, one composition per registered kind
// with a node of that kind in it, and the given projects (a composed one);
// OUT/block-<ID>/ gets the state block of every node of those files, by the
// four letters of its kind (block-TRAK for the note track, block-KVEQ for the
// composition); OUT/dbblobs/ the stock scales and chords as blobs. Kinds and
// algorithms that later land in the program's folder get their seeds the
// same way, with nothing to add here.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <vector>

#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "factory.h"
#include "fuzzworld.h"
#include "intervalblob.h"
#include "kvfactry.h"
#include "kvtestpaths.h"
#include "projectfiler.h"
#include "toolruntime.h"
#include "typeid.h"

namespace {

QString kindName(int id)
{
    QString name = kvTypeIdText(id);
    for (QChar& c : name)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    return name;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("%s cannot be written", qPrintable(path));
}

// The block of every node of the tree, under OUT/block-<kind>/.
void writeBlocks(TAbstrMusicObject* root, const QString& out, const QString& stem)
{
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    int n = 0;
    for (TAbstrMusicObject* node : nodes) {
        TAbstrParameters* parms = node->GetParameters();
        if (!parms)
            continue;
        unsigned char* raw = nullptr;
        const int size = parms->SaveToStream(&raw, 0);
        std::unique_ptr<unsigned char[]> block(raw);
        if (raw && size > 0)
            writeFile(QStringLiteral("%1/block-%2/%3-%4.bin").arg(out, kindName(parms->GetParmTypeID()), stem).arg(n++),
                      QByteArray(reinterpret_cast<const char*>(raw), size));
    }
}

void writeProject(TFactory& factory, TAbstrMusicObject* root, const QString& out, const QString& stem)
{
    TProjectFiler writer(&factory);
    writeFile(QStringLiteral("%1/project/%2.kvp").arg(out, stem), writer.WriteBytes(root));
    writeBlocks(root, out, stem);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: fuzz_seeds OUT [PROJECT.kvp...]\n", stderr);
        return 2;
    }
    kvFuzzApplication();
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    KVSetProgramFolder(QStringLiteral(KV_BIN_DIR));
    TToolRuntime runtime(QStringLiteral(KV_BIN_DIR));
    if (!runtime.Load())
        qFatal("The program's libraries do not load: %s", qPrintable(runtime.Error));
    auto* factory = dynamic_cast<TFactory*>(runtime.Factory);
    const QString out = QString::fromLocal8Bit(argv[1]);

    std::unique_ptr<TAbstrMusicObject> fresh(factory->NewComposition());
    if (!fresh)
        qFatal("The factory made no composition");
    writeProject(*factory, fresh.get(), out, QStringLiteral("new"));

    for (TRegistrationInfo* kind : factory->GetRegistry()) {
        if (kind->ObjectFlags & obfComposition)
            continue;
        std::unique_ptr<TAbstrMusicObject> root(factory->NewComposition());
        try {
            if (kind->Name.isEmpty()) {
                std::vector<TAbstrMusicObject*> nodes;
                root->CollectObjects(nodes);
                if (!factory->InsertAlgorithm(nodes.back(), kind->UniqueID))
                    continue;
            } else {
                TAbstrMusicObject* node = factory->NewMusicObjectOfKind((kind->ObjectFlags & obfContainer) ? 1 : 0);
                factory->CreateParameters(kind->UniqueID, node);
                root->AddChild(node, nullptr, cpLast);
            }
            writeProject(*factory, root.get(), out, QStringLiteral("kind-") + kindName(kind->UniqueID));
        } catch (...) {
            std::fprintf(stderr, "no seed for kind %s\n", qPrintable(kindName(kind->UniqueID)));
        }
    }

    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("%s cannot be read", qPrintable(path));
        std::unique_ptr<TAbstrMusicObject> root(factory->NewComposition());
        TProjectFiler reader(factory);
        reader.ReadBytes(root.get(), file.readAll());
        writeProject(*factory, root.get(), out, QFileInfo(path).completeBaseName());
    }

    // Stock-like interval sets: a major scale, a triad, an empty set and one
    // that reaches past 64 semitones; the first byte picks the blob reader.
    const std::vector<TIntervalSet> sets = {MakeIntervalSet({0, 2, 4, 5, 7, 9, 11}), MakeIntervalSet({0, 4, 7}),
                                            TIntervalSet(), MakeIntervalSet({0, 63, 64, 127})};
    for (size_t i = 0; i < sets.size(); ++i)
        writeFile(QStringLiteral("%1/dbblobs/interval-%2.bin").arg(out).arg(i), QByteArray(1, '\0') + WriteIntervalBlob(sets[i]));
    std::fflush(stdout);
    std::_Exit(0);  // the runtime's libraries stay loaded to the end, as in the tool
}
