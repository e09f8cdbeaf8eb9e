// The project file reader through the factory, with the real runtime
// libraries and every module of the program's folder loaded as kvtool loads
// them, so that the state block reader of every kind the folder holds is
// reached. A file that reads is written again, which walks the tree it built.
#include <QDirIterator>
#include <QFileDialog>
#include <dlfcn.h>

#include <cstdint>
#include <memory>

#include "abstrmusicobject.h"
#include "factory.h"
#include "fuzzworld.h"
#include "kvfactry.h"
#include "kvtestpaths.h"
#include "projectfiler.h"
#include "toolruntime.h"

namespace {

TFactory* programFactory()
{
    static TFactory* factory = [] {
        kvFuzzApplication();
        // The libraries' objects go at exit while the application still
        // exists, as in the program, but after whatever Qt set up later than
        // they were made. A file dialog of the factory (one a project's
        // picture asks for) writes Qt's settings store on its way out: one is
        // made and freed first, so that store outlives the libraries.
        delete new QFileDialog;
        QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
        // The factory scans the folder of the program, not of this target.
        KVSetProgramFolder(QStringLiteral(KV_BIN_DIR));
        // The fuzzer keeps the coverage counters of every module it saw; a
        // module the factory frees after a scan must stay mapped.
        QDirIterator modules(QStringLiteral(KV_BIN_DIR), {QStringLiteral("*.so"), QStringLiteral("*.vdl")},
                             QDir::Files, QDirIterator::Subdirectories);
        while (modules.hasNext())
            dlopen(QFile::encodeName(modules.next()).constData(), RTLD_NOW | RTLD_NODELETE);
        static TToolRuntime runtime(QStringLiteral(KV_BIN_DIR));
        if (!runtime.Load())
            qFatal("The program's libraries do not load: %s", qPrintable(runtime.Error));
        auto* loaded = dynamic_cast<TFactory*>(runtime.Factory);
        if (!loaded || !loaded->FindKindByFlags(obfComposition))
            qFatal("The factory found no composition kind in %s", KV_BIN_DIR);
        return loaded;
    }();
    return factory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFactory* factory = programFactory();
    const int composition = factory->FindKindByFlags(obfComposition)->UniqueID;
    std::unique_ptr<TAbstrMusicObject> root(factory->CreateComponent(composition, nullptr, false));
    if (!root)
        qFatal("The factory made no composition");
    try {
        TProjectFiler reader(factory);
        reader.ReadBytes(root.get(), kvFuzzBytes(data, size));
    } catch (...) {
        return 0;  // as the factory does: the tree that did not read is discarded
    }
    TProjectFiler writer(factory);
    writer.WriteBytes(root.get());
    return 0;
}
