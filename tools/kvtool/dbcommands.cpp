/*
 * Runs the preset and db subcommands over a project opened with kvToolOpen, using either the
 * factory's database connection or functions looked up by name in the composition database
 * library. Each store or load that can show the repository window runs with the sink's Answer set
 * to OK, and Answer is cleared afterwards so that later dialogs count as cancelled again. On
 * success the command prints the stored or loaded ID on stdout and returns 0. On failure it
 * reports through kvToolFail and returns 1.
 */
#include "dbcommands.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLibrary>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "commands.h"
#include "kvpreset.h"
#include "toolruntime.h"

namespace {

// The tool stands in for the user at the repository window: it answers OK,
// taking the entry the window makes current (a load's first by name).
int answerOK(QDialog*) { return QDialog::Accepted; }

// The first object of the tree named so, exactly, else without regard to case.
TAbstrMusicObject* findObject(TAbstrMusicObject* root, const QString& name)
{
    // Every node is collected first and then scanned twice, so an exact match anywhere beats a
    // case-insensitive match earlier in the tree: among nodes "bass" then "Bass", searching "Bass"
    // returns the second.
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (TAbstrMusicObject* node : nodes)
            if (node->GetName().compare(name, cs) == 0)
                return node;
    return nullptr;
}

// The project's tree and its object of that name, which has parameters;
// null, and said, when either is missing.
TAbstrMusicObject* openObject(const TToolContext& context, const QString& file, const QString& name,
                              std::unique_ptr<TAbstrMusicObject>& root)
{
    // The caller owns the tree through root, and the returned pointer points into that tree, so it
    // is valid only while root lives.
    root = kvToolOpen(context, file);
    if (!root)
        return nullptr;
    TAbstrMusicObject* object = findObject(root.get(), name);
    // An object without parameters is reported as missing, because both the preset and progression
    // commands need its parameters.
    if (!object || !object->GetParameters()) {
        kvToolFail(QStringLiteral("%1 holds no object named \"%2\"").arg(file, name));
        return nullptr;
    }
    return object;
}

int savePreset(const TToolContext& context, TAbstrDBConnect* db, TAbstrMusicObject* object)
{
    TAbstrParameters* parms = object->GetParameters();
    unsigned char* buffer = nullptr;
    // The buffer handed back is copied into the QByteArray and then freed with delete[]. A null
    // buffer or a negative size gives an empty stream.
    const int size = parms->SaveToStream(&buffer, 0);
    QByteArray stream(reinterpret_cast<const char*>(buffer), buffer ? std::max(size, 0) : 0);
    delete[] buffer;
    QString name = object->GetName();
    // Answer is set only for this call, and an ID of 0 means nothing was stored.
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
    // The load fills name with the chosen preset's name, and an ID of 0 means nothing was loaded.
    const int id = db->LoadPreset(name, parms->GetParmTypeID(), &stream);
    context.Sink->Answer = nullptr;
    if (id == 0)
        return kvToolFail(QStringLiteral("No preset was loaded into %1").arg(object->GetName()));
    // An empty stream skips reading and only renames the object. A stream that cannot be read
    // fails before anything is renamed or written.
    if (!stream.isEmpty() && !kvLoadPreset(*parms, stream))
        return kvToolFail(QStringLiteral("The preset \"%1\" could not be read into %2").arg(name, object->GetName()));
    object->SetName(name);
    // The whole tree is written to the output path, not just the object, by the writer its
    // extension picks.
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
    // Argument counts are exact: save takes save, FILE and OBJECT, while load adds -o and OUT at
    // positions 3 and 4.
    const bool save = arguments.size() == 3 && arguments[0] == QLatin1String("save");
    const bool load = arguments.size() == 5 && arguments[0] == QLatin1String("load") &&
                      arguments[3] == QLatin1String("-o");
    if (!save && !load)
        return kvToolFail(usage);
    // The connection is checked before the project is read, so a missing database fails without
    // opening the file.
    TAbstrDBConnect* db = context.Factory->GetDataDBConnection();
    if (!db)
        return kvToolFail(QStringLiteral("The composition database cannot be opened"));
    std::unique_ptr<TAbstrMusicObject> root;
    TAbstrMusicObject* object = openObject(context, arguments[1], arguments[2], root);
    if (!object)
        return 1;
    const int code = save ? savePreset(context, db, object) : loadPreset(context, db, root.get(), object, arguments[4]);
    // The flush makes the printed ID reach stdout before the exit code is returned.
    std::fflush(stdout);
    return code;
}

namespace {

// The composition database library, as the program loaded it.
QFunctionPointer databaseExport(QLibrary& library, const char* name)
{
    // The caller's QLibrary is pointed at the file found near the application folder, and resolve
    // loads it if needed. A missing file gives null.
    const QString path =
        TToolRuntime::FindProgramFile(QCoreApplication::applicationDirPath(), QStringLiteral("KVCmpDataDB.so"));
    if (path.isEmpty())
        return nullptr;
    library.setFileName(path);
    return library.resolve(name);
}

int listTable(const QString& table)
{
    QLibrary library;
    using TListTable = int (*)(const char*, void (*)(void*, const char*), void*);
    auto list = reinterpret_cast<TListTable>(databaseExport(library, "KV_ListTable"));
    if (!list)
        return kvToolFail(QStringLiteral("The composition database cannot be opened"));
    // A negative row count from the export means failure, and any other count succeeds, an empty
    // table included. Each row reaches printLine, which ignores the null context.
    const int rows = list(table.toUtf8().constData(), printLine, nullptr);
    std::fflush(stdout);
    return rows < 0 ? 1 : 0;
}

// Runs a store with the repository window answered OK; prints the ID.
int storeAnswered(const TToolContext& context, const QString& what, const std::function<int()>& store)
{
    context.Sink->Answer = answerOK;
    const int id = store();
    context.Sink->Answer = nullptr;
    // Here any ID of 0 or below counts as not stored.
    if (id <= 0)
        return kvToolFail(QStringLiteral("The %1 was not stored").arg(what));
    std::printf("%d\n", id);
    std::fflush(stdout);
    return 0;
}

// The note tracks at the positions (from 0, in the tree's pre-order), their
// notes in [from, to), stored as the theme builder's OK stores them.
int storeTheme(const TToolContext& context, const QStringList& arguments)
{
    const QString usage = QStringLiteral("usage: kvtool db theme FILE --from T --to T --tracks I[,J...]");
    // Exactly eight arguments are needed: theme, FILE and three flag and value pairs in this fixed
    // order.
    if (arguments.size() != 8 || arguments[2] != QLatin1String("--from") || arguments[4] != QLatin1String("--to") ||
        arguments[6] != QLatin1String("--tracks"))
        return kvToolFail(usage);
    bool fromOk = false;
    bool toOk = false;
    const int from = arguments[3].toInt(&fromOk);
    const int to = arguments[5].toInt(&toOk);
    std::vector<int> positions;
    // Empty items are skipped and spaces are trimmed, so "0, ,2" gives positions 0 and 2. A
    // non-number fails, quoting at most 100 characters of it.
    for (const QString& item : arguments[7].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        positions.push_back(item.trimmed().toInt(&ok));
        if (!ok)
            return kvToolFail(QStringLiteral("\"%1\" is not a track position").arg(item.left(100)));
    }
    // The times are checked after the track list, so a bad track item is reported before a bad
    // time.
    if (!fromOk || !toOk)
        return kvToolFail(usage);
    QLibrary library;
    using TStoreTheme = int (*)(TAbstrMusicObject*, int, int, const int*, int);
    auto store = reinterpret_cast<TStoreTheme>(databaseExport(library, "KV_StoreTheme"));
    // The factory's connection is required too, even though the export receives only the tree and
    // the ranges.
    if (!store || !context.Factory->GetDataDBConnection())
        return kvToolFail(QStringLiteral("The composition database cannot be opened"));
    std::unique_ptr<TAbstrMusicObject> root = kvToolOpen(context, arguments[1]);
    if (!root)
        return 1;
    return storeAnswered(context, QStringLiteral("theme"),
                         [&] { return store(root.get(), from, to, positions.data(), int(positions.size())); });
}

// The chords given as text stored as the object's "Save Progression..."
// stores them: named after the object, with its composition's signatures.
int storeProgression(const TToolContext& context, const QStringList& arguments)
{
    // Plain form is three arguments: progression, FILE and OBJECT.
    const bool plain = arguments.size() == 3;
    const bool withChords = arguments.size() == 5 && arguments[3] == QLatin1String("--chords");
    if (!plain && !withChords)
        return kvToolFail(QStringLiteral("usage: kvtool db progression FILE OBJECT [--chords TEXT]\n"
                                         "TEXT: Time,Duration,ChordID,ScaleID,ScaleRoot,ChordRoot,AltBass,Name[;...]"));
    QLibrary library;
    using TSaveText = int (*)(TAbstrFactory*, TAbstrParameters*, const char*);
    auto save = reinterpret_cast<TSaveText>(databaseExport(library, "KV_SaveProgressionText"));
    if (!save || !context.Factory->GetDataDBConnection())
        return kvToolFail(QStringLiteral("The composition database cannot be opened"));
    std::unique_ptr<TAbstrMusicObject> root;
    TAbstrMusicObject* object = openObject(context, arguments[1], arguments[2], root);
    if (!object)
        return 1;
    // Without --chords the export receives empty text.
    const QByteArray chords = withChords ? arguments[4].toUtf8() : QByteArray();
    return storeAnswered(context, QStringLiteral("progression"),
                         [&] { return save(context.Factory, object->GetParameters(), chords.constData()); });
}

}  // namespace

int CommandDb(const TToolContext& context, const QStringList& arguments)
{
    // value(0) gives an empty string when there are no arguments, which falls through to the
    // usage. list needs exactly two arguments, while theme and progression check their own counts.
    const QString command = arguments.value(0);
    if (command == QLatin1String("list") && arguments.size() == 2)
        return listTable(arguments[1]);
    if (command == QLatin1String("theme"))
        return storeTheme(context, arguments);
    if (command == QLatin1String("progression"))
        return storeProgression(context, arguments);
    return kvToolFail(QStringLiteral("usage: kvtool db list TABLE (tblChords, tblScales, tblPresetData, "
                                     "tblPatternData, tblCadences, tblGroups, tblThemes or tblProgressions)\n"
                                     "       kvtool db theme FILE --from T --to T --tracks I[,J...]\n"
                                     "       kvtool db progression FILE OBJECT [--chords TEXT]"));
}
