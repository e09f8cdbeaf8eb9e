// kvsamplemaker: builds the sample projects and templates with the program's
// own factory and modules, loaded as the program loads them, and writes them
// with its project writer into FOLDER/Sample Projects and FOLDER/Templates;
// given names, only the files whose names begin with one of them (some kinds
// make a new random attractor each time, so the others stay as they were).
//   kvsamplemaker FOLDER [NAME...]
#include <QApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>

#include "abstrmusicobject.h"
#include "kvmessages.h"
#include "samples.h"
#include "toolruntime.h"

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "kvsamplemaker: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int run(const QString& folder, const QStringList& only)
{
    static KVRecordingSink sink;
    kvSetMessageSink(&sink);
    TToolRuntime runtime(QCoreApplication::applicationDirPath());
    if (!runtime.Load())
        return fail(runtime.Error);
    const struct {
        const char* Subfolder;
        const std::vector<TRecipe>& Recipes;
    } sets[] = {{"Sample Projects", SampleRecipes()}, {"Templates", TemplateRecipes()}};
    for (const auto& set : sets) {
        const QDir out(QDir(folder).filePath(QLatin1String(set.Subfolder)));
        if (!out.mkpath(QStringLiteral(".")))
            return fail(QStringLiteral("Cannot make ") + out.path());
        for (const TRecipe& recipe : set.Recipes) {
            const QString file = QString::fromUtf8(recipe.File);
            if (!only.isEmpty() &&
                std::none_of(only.begin(), only.end(), [&](const QString& name) { return file.startsWith(name); }))
                continue;
            TSampleWorld world(runtime.Factory, runtime.Engine);
            TRoot root = recipe.Build(world);
            const QString path = out.filePath(file);
            if (root)
                world.Save(root.get(), path);
            if (!world.Error.isEmpty() || !sink.Messages.isEmpty())
                return fail(path + QStringLiteral(": ") + world.Error + sink.Messages.join(QStringLiteral(" | ")));
            std::printf("%s\n", path.toLocal8Bit().constData());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The factory's forms need a widget application; the maker shows none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return fail(QStringLiteral("usage: kvsamplemaker FOLDER [NAME...]"));
    return run(arguments[0], arguments.mid(1));
}
