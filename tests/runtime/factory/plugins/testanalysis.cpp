// A test analysis module with one operation.
#include <QKeySequence>
#include <QString>

#include "abstreditor.h"
#include "abstrfactory.h"
#include "kvexport.h"

namespace {

class TfAnalysis : public TAbstrAnalysis {
public:
    void Reserved() override {}
    const QString& GetName() override { return Name; }
    QKeySequence GetShortCut() override { return {}; }
    int GetGlyph(QPixmap*) override { return 0; }
    bool IsEnabled(TAbstrMusicObject*) override { return true; }
    int Execute(TAbstrMusicObject*, int, int) override { return 0; }

private:
    QString Name = QStringLiteral("Count Notes");
};

// The module has a single instance for its whole life. CreateAnalysisObject returns its address
// instead of a new object, so a caller must never delete what it gets.
TfAnalysis analysis;

}  // namespace

// Only index 0 is an operation. Any other index, negative ones included, gives null, and the
// registry test checks this at 1 and at -1.
KV_EXPORT TAbstrAnalysis* CreateAnalysisObject(TAbstrFactory*, int index) { return index == 0 ? &analysis : nullptr; }
