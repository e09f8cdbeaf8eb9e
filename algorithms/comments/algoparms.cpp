// The comments: see algoparms.h.
#include "algoparms.h"

#include <memory>

#include "algoprmsform.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvkindpicture.h"
#include "kvmessages.h"

namespace kvcomments {

namespace {

// Smallest record: times, two one-byte texts, colour.
constexpr int kSmallestComment = 4 + 4 + 5 + 5 + 4;

std::vector<std::unique_ptr<TComment>> parseBlock(KVByteReader& r)
{
    std::vector<std::unique_ptr<TComment>> read;
    // The records are held in unique_ptr, so a read that throws midway frees the ones already
    // built and leaves the object as it was.
    const int32_t n = r.ReadCount(kSmallestComment);
    for (int32_t i = 0; i < n; ++i) {
        auto c = std::make_unique<TComment>();
        c->Time = r.ReadI32();
        c->Duration = r.ReadI32();
        c->Name = kvReadBlockText(r);
        c->Text = kvReadBlockText(r);
        c->Color = r.ReadI32();
        read.push_back(std::move(c));
    }
    return read;
}

}  // namespace

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVSectionParms(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(QStringLiteral(":/Comments/IMAGE0"));
}

TAlgoParms::~TAlgoParms() = default;

TAbstrParameters* TAlgoParms::Clone() const { return kvCloneThroughBlock(*this); }

void TAlgoParms::ShowEditor() {}

int TAlgoParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    return TKVAlgoParameters::Signal(event, value);
}

int TAlgoParms::SaveToStream(unsigned char** buffer, int) const
{
    // The lock holds the list still while it is written. A null buffer still builds the whole
    // block and returns only its size.
    auto lock = LockSections();
    KVByteWriter w;
    // Layout 400, the count, then for each comment its time, duration, name, text and colour, the
    // order parseBlock reads back.
    w.WriteI32(kLayout);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const auto* c = static_cast<const TComment*>(e);
        w.WriteI32(c->Time);
        w.WriteI32(c->Duration);
        kvWriteBlockText(w, c->Name);
        kvWriteBlockText(w, c->Text);
        w.WriteI32(c->Color);
    }
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

// A block replaces the comments, so a reload does not repeat them; another
// version leaves them, and a damaged block throws before anything changed.
void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    // A null buffer reads as an empty block, whatever the size.
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    if (r.ReadI32() != kLayout)
        return;
    std::vector<std::unique_ptr<TComment>> read = parseBlock(r);
    auto lock = LockSections();
    FreeEvents();
    // CurrentComment points into the list just freed, so it is cleared with it.
    CurrentComment = nullptr;
    // Ownership passes from each unique_ptr to the Events list.
    for (auto& c : read)
        Events.push_back(c.release());
}

TMEvent* TAlgoParms::NewTMEvent(int time, int duration) const
{
    // The comment goes into the list before the editor opens, since EditTMEvent edits only a
    // comment it finds there.
    auto* comment = new TComment;
    comment->Time = time;
    comment->Duration = duration;
    InsertSection(comment);
    EditTMEvent(comment);
    return comment;
}

// The editor's comment is forgotten with it, so nothing reads it again.
void TAlgoParms::DeleteTMEvent(const TMEvent* event) const
{
    auto lock = LockSections();
    // Cleared before the base frees the comment, under the same lock.
    if (event && event == CurrentComment)
        CurrentComment = nullptr;
    TKVSectionParms::DeleteTMEvent(event);
}

const TMEvent* TAlgoParms::FindTMEvent(int time, bool) const
{
    auto lock = LockSections();
    // A comment covers Time up to but not including Time + Duration: Time 100 with Duration 50
    // covers 100 to 149, and 150 finds nothing here. The sum is taken in 64 bits, so a Time near
    // the int limit does not wrap. A Duration of 0 or less covers nothing.
    for (const TMEvent* e : Events)
        if (e->Time <= time && int64_t(time) < int64_t(e->Time) + e->Duration)
            return e;
    return nullptr;
}

void TAlgoParms::EditTMEvent(const TMEvent* event) const
{
    if (EditorForm) {
        EditorForm->raise();
        EditorForm->activateWindow();
        return;
    }
    TComment* comment = nullptr;
    {
        // Only a pointer the list holds is taken, so any other opens nothing.
        auto lock = LockSections();
        for (TMEvent* e : Events)
            if (e == event)
                comment = static_cast<TComment*>(e);
    }
    if (!comment)
        return;
    CurrentComment = comment;
    // The method is const, yet the form and EditorForm need a writable object.
    auto* self = const_cast<TAlgoParms*>(this);
    TAlgoParmsForm form(*self);
    self->EditorForm = &form;
    kvExecModal(&form);
    {
        auto lock = LockSections();
        // Name and text reach the comment only here, once the modal loop has ended, under the
        // section lock.
        form.WriteBack(*comment);
    }
    // Cleared once the form is gone, so the next request opens a new editor.
    self->EditorForm = nullptr;
}

int TAlgoParms::SetTMEPropertyValue(const TMEvent* event, const QString& name, const QVariant& value) const
{
    auto lock = LockSections();
    TMEvent* comment = nullptr;
    for (TMEvent* e : Events)
        if (e == event)
            comment = e;
    if (!comment)
        return 0;
    // Names match without regard to case, and "Start" stands for "Time". The result is 1 when a
    // property was set, and 0 for an unknown name or a comment not in the list.
    if (name.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("Start"), Qt::CaseInsensitive) == 0) {
        comment->Time = value.toInt();
        // A new Time can move the comment in the order FindTMEvent walks, so the list is sorted
        // again.
        kvSortEvents(Events);
        return 1;
    }
    if (name.compare(QLatin1String("Duration"), Qt::CaseInsensitive) == 0) {
        comment->Duration = value.toInt();
        return 1;
    }
    return 0;
}

}  // namespace kvcomments
