// The comments: spans of the time line, each with a short name shown in the
// view, a free text and a colour. They take no part in composing.
#pragma once

#include <QString>

#include "kvalgoparameters.h"
#include "kvsectionparms.h"
#include "typeid.h"

namespace kvcomments {

constexpr int kcMts = kvTypeId("cMts");
constexpr int kCommentsFlags = 0x001F0020;
constexpr int kLayout = 400;

struct TComment : TMEvent {
    QString Name = QStringLiteral("Comment");
    QString Text;
    int32_t Color = 0xFFFFFF;
};

class TAlgoParms : public TKVSectionParms<TKVAlgoParameters, TComment> {
public:
    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    void ShowEditor() override;
    // The base's: a comment passes every code on as any algorithm does.
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    // The first comment in list order that covers the time; no looping.
    const TMEvent* FindTMEvent(int time, bool looping) const override;
    using TKVSectionParms::FindTMEvent;
    // One modal editor at a time; while it is open another request raises it.
    void EditTMEvent(const TMEvent* event) const override;
    // "Time" re-sorts the list, "Duration" not; overlaps stay.
    int SetTMEPropertyValue(const TMEvent* event, const QString& name,
                            const QVariant& value) const override;

    TComment* GetCurrentComment() const { return CurrentComment; }

private:
    mutable TComment* CurrentComment = nullptr;
};

}  // namespace kvcomments
