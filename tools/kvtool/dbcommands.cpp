#include "dbcommands.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLibrary>
#include <cstdio>
#include <memory>
#include <vector>

#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "commands.h"
#include "toolruntime.h"

namespace {

// The tool stands in for the user at the repository window: it answers OK,
// taking the entry the window makes current (a load's first by name).
int answerOK(QDialog*) { return QDialog::Accepted; }

// The first object of the tree named so, exactly, else without regard to case.
TAbstrMusicObject* findObject(TAbstrMusicObject* root, const QString& name)
{
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (TAbstrMusicObject* node : nodes)
            if (node->GetName().compare(name, cs) == 0)
                return node;
    return nullptr;
}

int savePreset(const TToolContext& context, TAbstrDBConnect* db, TAbstrMusicObject* object)
{
    TAbstrParameters* parms = object->GetParameters();
    unsigned char* buffer = nullptr;
    const int size = parms->SaveToStream(&buffer, 0);
    QByteArray stream(reinterpret_cast<const char*>(buffer), buffer ? std::max(size, 0) : 0);
    delete[] buffer;
    QString name = object->GetName();
    context.Sink->Answer = answerOK;
    const int id = db->SavePreset(name, parms->GetParmTypeID(), 0, &stream);
    context.Sink->Answer = nullptr;
    if (id == 0)
        return kvToolFail(QStringLiteral("The preset of %1 was not stored").arg(object->GetName()));
    std::printf("%d\n", id);
    return 0;
}

int loadPreset(const TToolContext& context, TAbstrDBConnect* db, TAbstrMusicObject* root, TAbstrMusicObject* object,
               const QString& output)
{
    TAbstrParameters* parms = object->GetParameters();
    QString name;
    QByteArray stream;
    context.Sink->Answer = answerOK;
    const int id = db->LoadPreset(name, parms->GetParmTypeID(), &stream);
    context.Sink->Answer = nullptr;
    if (id == 0)
        return kvToolFail(QStringLiteral("No preset was loaded into %1").arg(object->GetName()));
    if (!stream.isEmpty())
        parms->LoadFromStream(reinterpret_cast<unsigned char*>(stream.data()), int(stream.size()));
    object->SetName(name);
    if (kvToolSave(context, root, output) != 0)
        return 1;
    std::printf("%d\n", id);
    return 0;
}

void printLine(void*, const char* text) { std::printf("%s\n", text); }

}  // namespace

int CommandPreset(const TToolContext& context, const QStringList& arguments)
{
    const QString usage =
        QStringLiteral("usage: kvtool preset save FILE OBJECT\n       kvtool preset load FILE OBJECT -o OUT");
    const bool save = arguments.size() == 3 && arguments[0] == QLatin1String("save");
    const bool load = arguments.size() == 5 && arguments[0] == QLatin1String("load") &&
                      arguments[3] == QLatin1String("-o");
    if (!save && !load)
        return kvToolFail(usage);
    TAbstrDBConnect* db = context.Factory->GetDataDBConnection();
    if (!db)
        return kvToolFail(QStringLiteral("The composition database cannot be opened"));
    std::unique_ptr<TAbstrMusicObject> root = kvToolOpen(context, arguments[1]);
    if (!root)
        return 1;
    TAbstrMusicObject* object = findObject(root.get(), arguments[2]);
    if (!object || !object->GetParameters())
        return kvToolFail(QStringLiteral("%1 holds no object named \"%2\"").arg(arguments[1], arguments[2]));
    const int code = save ? savePreset(context, db, object) : loadPreset(context, db, root.get(), object, arguments[4]);
    std::fflush(stdout);
    return code;
}

int CommandDb(const TToolContext&, const QStringList& arguments)
{
    if (arguments.size() != 2 || arguments[0] != QLatin1String("list"))
        return kvToolFail(QStringLiteral("usage: kvtool db list TABLE (tblChords, tblScales, tblPresetData or "
                                         "tblPatternData)"));
    const QString path =
        TToolRuntime::FindProgramFile(QCoreApplication::applicationDirPath(), QStringLiteral("KVCmpDataDB.so"));
    QLibrary library(path);
    using TListTable = int (*)(const char*, void (*)(void*, const char*), void*);
    auto list = path.isEmpty() ? nullptr : reinterpret_cast<TListTable>(library.resolve("KV_ListTable"));
    if (!list)
        return kvToolFail(QStringLiteral("The composition database cannot be opened"));
    const int rows = list(arguments[1].toUtf8().constData(), printLine, nullptr);
    std::fflush(stdout);
    return rows < 0 ? 1 : 0;
}
