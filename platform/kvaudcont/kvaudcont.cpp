#include "kvaudcont.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

#include "abstrfactory.h"
#include "iocontroller.h"

namespace {

// The folder of this library, which sits beside the program; the device
// modules are looked for below it.
QString libraryFolder()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&libraryFolder), &info) && info.dli_fname) {
        // The controller lives until the process ends; the program's unload
        // of this library at its close must not take the code away from under
        // it and the queued calls it may still have.
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    }
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

}  // namespace

TAbstrIOController* KV_GetIOController(TAbstrFactory* factory)
{
    try {
        static TIOController* controller = [factory] {
            auto* made = new TIOController(factory, TIOController::LoadDevices(factory, libraryFolder()));
            if (factory)
                factory->RegisterService(QStringLiteral("AudioController"),
                                         static_cast<void*>(static_cast<TAbstrIOController*>(made)));
            return made;
        }();
        return controller;
    } catch (...) {
        return nullptr;
    }
}
