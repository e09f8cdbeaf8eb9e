// A stand-in for every library the program loads by name: the test copies it
// into a fake program folder under each library's file name. Each getter
// answers an object of its kind, or null when the environment variable
// KVFAKE_NULL_GETTER names it; the getters called, the services registered
// and the files the factory is asked to open are appended to the file that
// KVFAKE_LOG names, one line each. A getter that KVFAKE_THROW_GETTER names
// throws, as no real getter may.
#include <QFile>
#include <QString>
#include <stdexcept>

#include "appfakes.h"
#include "fakefactory.h"
#include "kvexport.h"

namespace {

void logLine(const QString& line)
{
    const QByteArray path = qgetenv("KVFAKE_LOG");
    if (path.isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

bool answersNull(const char* getter)
{
    logLine(QString::fromLatin1(getter));
    if (qgetenv("KVFAKE_THROW_GETTER") == getter)
        throw std::runtime_error("broken getter");
    return qgetenv("KVFAKE_NULL_GETTER") == getter;
}

class LoggingFactory : public FakeFactory {
public:
    void RegisterService(const QString& name, void* service) override
    {
        logLine(QStringLiteral("RegisterService %1 %2").arg(name, service ? QStringLiteral("set") : QStringLiteral("null")));
    }
    TAbstrMusicObject* NewComposition() override
    {
        logLine(QStringLiteral("NewComposition"));
        return nullptr;
    }
    TAbstrMusicObject* OpenFile(const QString& path) override
    {
        logLine(QStringLiteral("OpenFile %1").arg(path));
        return nullptr;
    }
};

// The toolkit objects and the undo buffer are only tested for null and
// passed on by the program; any address serves.
char toolkit, toolkitSMF, undoBuffer, eventFilter;

}  // namespace

KV_EXPORT TAbstrDBConnect* KV_GetDBConnect()
{
    static FakeDBConnect connection;
    return answersNull("KV_GetDBConnect") ? nullptr : &connection;
}

KV_EXPORT TMaxMidi* KV_GetMaxMidi()
{
    return answersNull("KV_GetMaxMidi") ? nullptr : reinterpret_cast<TMaxMidi*>(&toolkit);
}

KV_EXPORT TMaxMidiSMF* KV_GetMaxMidiSMF(TMaxMidi* midi)
{
    if (midi != reinterpret_cast<TMaxMidi*>(&toolkit))
        logLine(QStringLiteral("KV_GetMaxMidiSMF got a foreign toolkit"));
    return answersNull("KV_GetMaxMidiSMF") ? nullptr : reinterpret_cast<TMaxMidiSMF*>(&toolkitSMF);
}

KV_EXPORT TAbstrFactory* KV_GetFactory(TMaxMidi*, TMaxMidiSMF*)
{
    static LoggingFactory factory;
    return answersNull("KV_GetFactory") ? nullptr : &factory;
}

KV_EXPORT TAbstrUndoBuffer* KV_GetUndoBuffer(TAbstrFactory*)
{
    return answersNull("KV_GetUndoBuffer") ? nullptr : reinterpret_cast<TAbstrUndoBuffer*>(&undoBuffer);
}

KV_EXPORT TAbstrEventFilter* KV_GetEditFilter(TAbstrFactory*)
{
    return answersNull("KV_GetEditFilter") ? nullptr : reinterpret_cast<TAbstrEventFilter*>(&eventFilter);
}

KV_EXPORT TAbstrCompositionEngine* KV_GetCompositionEngine(TAbstrFactory*)
{
    static FakeEngine engine;
    return answersNull("KV_GetCompositionEngine") ? nullptr : &engine;
}

KV_EXPORT TAbstrIOController* KV_GetIOController(TAbstrFactory*)
{
    static FakeIOController controller;
    return answersNull("KV_GetIOController") ? nullptr : &controller;
}
