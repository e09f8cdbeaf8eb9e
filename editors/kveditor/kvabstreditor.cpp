/*
 * Holds the static state that all operations share, along with the base-class behaviour. The first
 * construction with a non-null undo buffer or factory fixes SharedUndoBuffer and SharedFactory,
 * and later ones never overwrite them. The clipboard is a shared pointer, so a run that holds it
 * keeps its events alive after ClearClipboard or ReleaseShared reset the module's pointer.
 * ClipHolder is owned here and deleted directly.
 */
#include "kvabstreditor.h"

#include <QPixmap>

#include "abstreventfilter.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "abstrundobuffer.h"

TAbstrUndoBuffer* TKVAbstrEditor::SharedUndoBuffer = nullptr;
TAbstrFactory* TKVAbstrEditor::SharedFactory = nullptr;
TParametersVector TKVAbstrEditor::ScratchList;
TClipboardPtr TKVAbstrEditor::Clipboard;
TAbstrParameters* TKVAbstrEditor::ClipSource = nullptr;
TAbstrParameters* TKVAbstrEditor::ClipHolder = nullptr;

// Runs when the last holder of the shared pointer lets go, freeing each copied event.
TClipboard::~TClipboard()
{
    for (TMEvent* event : Events)
        kvFreeEvent(event);
}

TKVAbstrEditor::TKVAbstrEditor(TAbstrUndoBuffer* undo, TAbstrFactory* factory, const char* name,
                               const QKeySequence& shortcut, const char* glyph)
    : Name(QString::fromLatin1(name)), ShortCut(shortcut), Glyph(glyph)
{
    // Only an empty slot is filled, so a null buffer leaves it for the next construction to set.
    if (!SharedUndoBuffer)
        SharedUndoBuffer = undo;
    if (!SharedFactory)
        SharedFactory = factory;
}

const QString& TKVAbstrEditor::GetName()
{
    return Name;
}

QKeySequence TKVAbstrEditor::GetShortCut()
{
    return ShortCut;
}

// Returns 1 whenever a glyph name exists, even with a null pixmap, so passing null only asks
// whether there is one.
int TKVAbstrEditor::GetGlyph(QPixmap* glyph)
{
    if (!Glyph)
        return 0;
    if (glyph)
        glyph->load(QStringLiteral(":/KVEditor/") + QLatin1String(Glyph));
    return 1;
}

bool TKVAbstrEditor::IsEnabled(TAbstrMusicObject* object)
{
    return object != nullptr;
}

void TKVAbstrEditor::ReleaseShared()
{
    Clipboard.reset();
    ClipSource = nullptr;
    delete ClipHolder;
    ClipHolder = nullptr;
    ScratchList.clear();
}

void TKVAbstrEditor::ClearClipboard(int keepKind)
{
    Clipboard.reset();
    ClipSource = nullptr;
    // Copying from the same kind again keeps the existing holder; CCopy passes 0 when it has no
    // source.
    if (ClipHolder && ClipHolder->GetParmTypeID() != keepKind) {
        delete ClipHolder;
        ClipHolder = nullptr;
    }
}

void TKVAbstrEditor::CollectParameters(TAbstrEventFilter* filter, TAbstrMusicObject* object)
{
    // Cleared first so objects from an earlier operation do not linger.
    ScratchList.clear();
    object->CollectParameters(ScratchList, 0);
    if (filter)
        for (TAbstrParameters* parms : ScratchList)
            if (parms && (parms->GetParmTypeFlags() & obfNoteTrack))
                filter->PrepareTrack(parms);
}

void TKVAbstrEditor::StopPlaybackOf(TAbstrMusicObject* object)
{
    TAbstrIOController* controller = SharedFactory ? SharedFactory->GetAudioController() : nullptr;
    if (controller && object)
        controller->StopIfPlaying(RootOf(object));
}

TAbstrUndoBuffer* TKVAbstrEditor::UndoBuffer()
{
    // The factory's current buffer wins; the stored one is only the fallback.
    TAbstrUndoBuffer* current = SharedFactory ? SharedFactory->GetUndoBuffer() : nullptr;
    return current ? current : SharedUndoBuffer;
}

void TKVAbstrEditor::AddUndo(const char* description, TAbstrMusicObject* object, int start, int end)
{
    if (TAbstrUndoBuffer* undo = UndoBuffer())
        undo->AddUndo(QString::fromLatin1(description), object, start, end);
}
