#include "editorsave.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "abstrmusicobject.h"

namespace {

const char* const kSaveKeyName = "kvSaveKey";

std::function<void(TAbstrMusicObject*)>& saver()
{
    static std::function<void(TAbstrMusicObject*)> save;
    return save;
}

}  // namespace

void kvSetCompositionSaver(std::function<void(TAbstrMusicObject*)> save) { saver() = std::move(save); }

void kvGiveSaveKey(QWidget* form, std::function<TAbstrMusicObject*()> edited)
{
    if (!form || !edited || form->findChild<QShortcut*>(QLatin1String(kSaveKeyName), Qt::FindDirectChildrenOnly))
        return;
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), form);
    key->setObjectName(QLatin1String(kSaveKeyName));
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, form, [edited = std::move(edited)] {
        // A modal dialog writes its edits when it closes: as in the main
        // window, nothing is saved while one is open.
        if (QApplication::activeModalWidget() || !saver())
            return;
        if (TAbstrMusicObject* root = RootOf(edited()))
            saver()(root);
    });
}
