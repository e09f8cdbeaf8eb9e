// A test edit module: TF_EDIT_COUNT operations named TF_EDIT_PREFIX and a
// number, kept for the life of the process; it remembers the undo buffer it
// was last given.
#include <QKeySequence>
#include <QString>
#include <memory>
#include <vector>

#include "abstreditor.h"
#include "abstrfactory.h"
#include "abstrundobuffer.h"
#include "kvexport.h"

namespace {

TAbstrUndoBuffer* lastUndo = nullptr;

class TfEditor : public TAbstrEditor {
public:
    explicit TfEditor(int index) : Name(QStringLiteral(TF_EDIT_PREFIX "%1").arg(index + 1)) {}
    const QString& GetName() override { return Name; }
    QKeySequence GetShortCut() override { return {}; }
    int GetGlyph(QPixmap*) override { return 0; }
    bool IsEnabled(TAbstrMusicObject*) override { return true; }
    int Execute(TAbstrEventFilter*, TAbstrMusicObject*, int, int) override { return 0; }

private:
    QString Name;
};

std::vector<std::unique_ptr<TfEditor>>& editors()
{
    static std::vector<std::unique_ptr<TfEditor>> made;
    if (made.empty())
        for (int i = 0; i < TF_EDIT_COUNT; ++i)
            made.push_back(std::make_unique<TfEditor>(i));
    return made;
}

}  // namespace

KV_EXPORT TAbstrEditor* CreateEditObject(TAbstrUndoBuffer* undo, TAbstrFactory*, int index)
{
    lastUndo = undo;
    return index >= 0 && index < TF_EDIT_COUNT ? editors()[size_t(index)].get() : nullptr;
}

KV_EXPORT TAbstrUndoBuffer* TfLastUndo() { return lastUndo; }
