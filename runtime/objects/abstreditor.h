// An edit operation of the Edit menu, and an analysis operation of the
// Analyze menu.
#pragma once

#include <QKeySequence>
#include <QString>

#include "kvexport.h"

class QPixmap;
class TAbstrEventFilter;
class TAbstrMusicObject;

class KV_API TAbstrEditor {
public:
    virtual const QString& GetName() = 0;  // "-" makes a separator
    virtual QKeySequence GetShortCut() = 0;
    virtual int GetGlyph(QPixmap* glyph) = 0;
    virtual bool IsEnabled(TAbstrMusicObject* object) = 0;
    virtual int Execute(TAbstrEventFilter* filter, TAbstrMusicObject* object, int start, int end) = 0;
    virtual ~TAbstrEditor() = default;
};

class KV_API TAbstrAnalysis {
public:
    virtual void Reserved() = 0;
    virtual const QString& GetName() = 0;
    virtual QKeySequence GetShortCut() = 0;
    virtual int GetGlyph(QPixmap* glyph) = 0;
    virtual bool IsEnabled(TAbstrMusicObject* root) = 0;
    virtual int Execute(TAbstrMusicObject* object, int start, int end) = 0;

protected:
    ~TAbstrAnalysis() = default;
};
