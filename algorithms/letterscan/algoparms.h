// The letter scan: a text drives the control variables. Each printable
// character has a row of the mapping table (a switch, a value 0..1 and a
// rewrite string); the text becomes a list of values, one per character
// whose row is on, which a composition walks one value per step and one more
// per change of asking object. The table is the object's own data, so the
// object composes, saves and loads without its editor window.
//
// The value list is read by the compose worker and replaced by the editor's
// transfer: both sides hold the object's lock, and a new list is swapped in
// whole.
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "kvalgoparameters.h"
#include "typeid.h"

class KVByteReader;
class KVByteWriter;

namespace kvletterscan {

constexpr int kt2mM = kvTypeId("t2mM");
constexpr int kLetterScanFlags = 0xB0020;
constexpr int kFirstCode = 32;
constexpr int kLastCode = 126;
constexpr int kRowCount = kLastCode - kFirstCode + 1;

extern const char* const kAboutText;

// One row of the mapping table; row r holds the character of code r + 32.
struct TMappingRow {
    bool On = true;
    QString Value;    // a decimal number as text, with the local separator
    QString Rewrite;  // any text
    bool operator==(const TMappingRow& o) const
    {
        return On == o.On && Value == o.Value && Rewrite == o.Rewrite;
    }
};
using TMappingTable = std::array<TMappingRow, kRowCount>;

// The decimal separator of the user's notation.
QChar LocalSeparator();
// A value as the table commands write it: two significant digits ("%2.2g")
// in the local notation.
QString FormatValue(double value);
// A value cell as a number in the local notation; false when it is none.
bool ParseValue(const QString& cell, double& value);
// The row of a character code, or -1 outside 32..126.
inline int RowOf(int code) { return code >= kFirstCode && code <= kLastCode ? code - kFirstCode : -1; }

// The values a text gives: for each character in order whose row is on and
// whose value cell converts, that value. Stops early, and says so, when
// `stop` answers true.
std::vector<float> TextToValues(const QString& text, const TMappingTable& rows,
                                const std::function<bool()>& stop = {}, bool* stopped = nullptr);

class TAlgoParms : public TKVAlgoParameters {
public:
    static constexpr int32_t kLayout = 405;
    static constexpr int32_t kOldLayout = 401;

    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    void ShowEditor() override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    // While active: the selected variables' controller, then one advance.
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    // A version other than 405 and 401 leaves the object unchanged; a damaged
    // block throws EStreamError and leaves it unchanged too.
    void LoadFromStream(unsigned char* buffer, int size) override;

    // The table and the text belong to the main thread.
    TMappingTable& Rows() { return Table; }
    const TMappingTable& Rows() const { return Table; }
    const QString& GetText() const { return Text; }
    // Goes up at every change of the text: the editor sees a text set
    // behind it (an undo, a preset).
    int TextVersion() const { return TextChanges; }
    void SetText(const QString& text);
    // Replaces `removed` characters at `position` with `piece`, in place:
    // the editor's key in a long text. False, and nothing changed, for a
    // range the text does not have.
    bool ReplaceText(qsizetype position, qsizetype removed, const QString& piece);
    // "New Map": every row on, a random value, no rewrite string.
    void NewMap();

    // The value list, under the lock.
    std::vector<float> GetValues() const;
    void SetValues(std::vector<float>&& values);
    // Copied into the list's own storage, and only when they differ.
    void SetValues(const std::vector<float>& values);
    // Goes up at every change of the value list.
    uint32_t ValuesVersion() const { return ValuesChanges.load(); }
    float GetCurrent() const;

    // The block with the text and the value list, which a text of millions
    // of characters makes large, counted instead of written: what the
    // editor's watch compares before and after every click and key, at a
    // cost that does not grow with the text.
    QByteArray EditedState() const;

private:
    struct TBlock;
    static void ParseBlock(KVByteReader& r, TBlock& b);
    // The block; with `counted`, the count of changes in place of the text
    // and the values.
    void WriteBlock(KVByteWriter& w, bool counted) const;
    // Takes the next value of the list (under the lock).
    void Advance();

    TMappingTable Table;
    QString Text;
    int TextChanges = 0;
    mutable std::mutex Lock;
    std::vector<float> Values;
    // Goes up at every change of the text or of the value list (from the
    // transfer's thread too), and at no other time.
    std::atomic<uint32_t> TextAndValuesChanges{0};
    std::atomic<uint32_t> ValuesChanges{0};
    int32_t Position = 0;
    const TAbstrParameters* LastOwner = nullptr;
    float Current = 0.5f;
};

}  // namespace kvletterscan
