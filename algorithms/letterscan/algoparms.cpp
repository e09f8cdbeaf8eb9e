// The letter scan: see algoparms.h.
#include "algoparms.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "bytestream.h"
#include "kvblocktext.h"
#include "abstrmusicobject.h"
#include "algoparmsform.h"
#include "editorwatch.h"
#include "kvclamp.h"
#include "kvsectionparms.h"

namespace kvletterscan {

const char* const kAboutText = "LetterScan v2.0";

namespace {

// Group separators are refused, so a number written with grouping, such as "1,000" where the group
// mark is a comma, fails instead of reading as 1000.
QLocale numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    return locale;
}

}  // namespace

QChar LocalSeparator()
{
    const QString point = QLocale().decimalPoint();
    // Only the first character of the locale's decimal point string is used, with '.' when that
    // string is empty.
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

QString FormatValue(double value)
{
    // At most two significant digits: 0.4567 gives "0.46", which becomes "0,46" where the comma is
    // local.
    QString text = QString::asprintf("%2.2g", value);
    return text.replace(QLatin1Char('.'), LocalSeparator());
}

bool ParseValue(const QString& cell, double& value)
{
    // On failure `value` is left untouched, and infinities and NaN are refused like non-numbers.
    QString text = cell.trimmed();
    // The editing rule writes "0" and the separator for a value it refuses.
    if (text.endsWith(LocalSeparator()))
        text += QLatin1Char('0');
    bool ok = false;
    const double read = numberLocale().toDouble(text, &ok);
    if (!ok || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

// Example: text "A?b" with A's row on and holding "0.5", '?' on but holding "x", and b's row off
// gives {0.5}. Characters outside 32..126 give nothing.
std::vector<float> TextToValues(const QString& text, const TMappingTable& rows, const std::function<bool()>& stop,
                                bool* stopped)
{
    // Each row's cell is read once: a text of a million characters would
    // otherwise parse a million numbers through the locale.
    std::array<float, kRowCount> rowValue{};
    std::array<bool, kRowCount> rowMaps{};
    for (size_t row = 0; row < rows.size(); ++row) {
        double value = 0;
        rowMaps[row] = rows[row].On && ParseValue(rows[row].Value, value);
        rowValue[row] = float(value);
    }
    std::vector<float> values;
    values.reserve(size_t(text.size()));
    if (stopped)
        *stopped = false;
    constexpr qsizetype kStopEvery = 4096;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // `stop` is asked at i = 0, 4096, 8192 and so on, before that character is read. When it
        // answers true, the values gathered so far are returned as they stand.
        if (i % kStopEvery == 0 && stop && stop()) {
            if (stopped)
                *stopped = true;
            break;
        }
        const int row = RowOf(text.at(i).unicode());
        if (row >= 0 && rowMaps[size_t(row)])
            values.push_back(rowValue[size_t(row)]);
    }
    return values;
}

struct TAlgoParms::TBlock {
    int32_t Version = 0;
    TMappingTable Rows;
    std::vector<float> Values;
    QString Text;
    std::vector<TControlVariable> Variables;
};

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVAlgoParameters(factory, parmTypeID, parmTypeFlags)
{
    NewMap();
}

TAlgoParms::~TAlgoParms()
{
    // The form's transfer writes into this object: the form, which waits for
    // it, goes while the object is whole.
    delete EditorForm.data();
}

TAbstrParameters* TAlgoParms::Clone() const { return kvCloneThroughBlock(*this); }

void TAlgoParms::ShowEditor()
{
    // Made once; closing only hides it.
    if (!EditorForm)
        EditorForm = new TAlgoParmsForm(this);
    // The base's watch would write the whole block at every gesture; the
    // form keeps the watch it is given first.
    TEditorWatch::Watch(
        EditorForm, [this] { return EditedState(); }, [this] { MarkCompositionChanged(Owner); });
    TKVAlgoParameters::ShowEditor();
}

void TAlgoParms::NewMap()
{
    // Touches only the table. The text and value list are left alone, so the values change only
    // when a transfer runs on the new table.
    for (TMappingRow& row : Table) {
        row.On = true;
        row.Value = FormatValue(KVRandom());
        row.Rewrite.clear();
    }
}

std::vector<float> TAlgoParms::GetValues() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Values;
}

namespace {

// Compared as the block holds them, bit for bit.
bool sameValues(const std::vector<float>& a, const std::vector<float>& b)
{
    // memcmp compares bits, so 0.0 and -0.0 count as different and identical NaNs count as equal.
    // The empty check avoids memcmp on possibly null data.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

void TAlgoParms::SetValues(std::vector<float>&& values)
{
    std::lock_guard<std::mutex> guard(Lock);
    const bool same = sameValues(values, Values);
    // After the swap the caller's vector holds the old list. The counters move only when the
    // contents differ.
    Values.swap(values);
    if (!same) {
        ++ValuesChanges;
        ++TextAndValuesChanges;
    }
}

void TAlgoParms::SetValues(const std::vector<float>& values)
{
    std::lock_guard<std::mutex> guard(Lock);
    if (sameValues(values, Values))
        return;
    Values.assign(values.begin(), values.end());
    ++ValuesChanges;
    ++TextAndValuesChanges;
}

void TAlgoParms::SetText(const QString& text)
{
    // Runs without the lock; an equal text moves no counter.
    if (text == Text)
        return;
    Text = text;
    ++TextChanges;
    ++TextAndValuesChanges;
}

// Example: Text "abcdef" with position 2, removed 3 and piece "X" gives "abXf". A piece equal to
// the replaced span returns true and moves no counter.
bool TAlgoParms::ReplaceText(qsizetype position, qsizetype removed, const QString& piece)
{
    if (position < 0 || removed < 0 || position + removed > Text.size())
        return false;
    if (QStringView(Text).mid(position, removed) == piece)
        return true;
    Text.replace(position, removed, piece);
    ++TextChanges;
    ++TextAndValuesChanges;
    return true;
}

float TAlgoParms::GetCurrent() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Current;
}

TAbstrParameters::CompState TAlgoParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Position resets only when there are values. Current starts at 0.5 until the first
        // Advance, and a null LastOwner lets the first Map adopt its owner without advancing.
        if (!Values.empty())
            Position = 0;
        Current = 0.5f;
        LastOwner = nullptr;
    }
    return TKVAlgoParameters::PreCompose(env, start, end);
}

TAbstrParameters::CompState TAlgoParms::Compose(TAbstrCompEnvironment& env, int time)
{
    if (CompositionState == csActive) {
        TKVAlgoParameters::Compose(env, time);
        std::lock_guard<std::mutex> guard(Lock);
        // The advance comes after the base Compose, so that step maps with the value taken before
        // it.
        Advance();
    }
    return CompositionState;
}

void TAlgoParms::Advance()
{
    // With an empty list, Current keeps its last value.
    if (Values.empty())
        return;
    // A shorter list may have been swapped in since the last advance.
    if (Position < 0 || size_t(Position) >= Values.size())
        Position = 0;
    // Example: Values {0.2, 0.7} with Position 0 gives Current 0.2 and Position 1; the next call
    // gives 0.7 and Position wraps to 0.
    Current = Values[size_t(Position)];
    if (size_t(++Position) >= Values.size())
        Position = 0;
}

int TAlgoParms::Map(TAbstrCompEnvironment&, TVariableProperties& v)
{
    float current = 0.5f;
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Repeated calls from one owner read the same Current; each switch to a different owner
        // takes one more value.
        if (!LastOwner) {
            LastOwner = v.Owner;
        } else if (v.Owner != LastOwner) {
            Advance();
            LastOwner = v.Owner;
        }
        current = Current;
    }
    // Bounded, so that a stored value far outside 0..1 cannot overflow.
    const int64_t span = std::clamp<int64_t>(kvTruncToInt64((double(v.High) - double(v.Low)) * double(current)),
                                             -(int64_t(1) << 40), int64_t(1) << 40);
    // Example: Low 0, High 127 and current 0.5 give span trunc(63.5) = 63. A Step of 10 then gives
    // 60, since division truncates toward zero.
    int64_t value = int64_t(v.Low) + span;
    if (v.Step > 1)
        value = value / v.Step * v.Step;
    return kvClampToInt32(value);
}

// Layout: kLayout, then per row a switch byte, the value text and the rewrite text, then the
// values and text (or the counter), then the control variables. Only the value list is read under
// the lock.
void TAlgoParms::WriteBlock(KVByteWriter& w, bool counted) const
{
    w.WriteI32(kLayout);
    for (const TMappingRow& row : Table) {
        w.WriteU8(row.On ? 1 : 0);
        kvWriteBlockText(w, row.Value);
        kvWriteBlockText(w, row.Rewrite);
    }
    if (counted) {
        // This form is for comparison only: LoadFromStream would read the counter as a value
        // count.
        w.WriteU32(TextAndValuesChanges.load());
    } else {
        {
            std::lock_guard<std::mutex> guard(Lock);
            w.WriteI32(int32_t(Values.size()));
            for (float value : Values)
                w.WriteFloat(value);
        }
        kvWriteBlockText(w, Text);
    }
    WriteControlVariableList(w);
}

int TAlgoParms::SaveToStream(unsigned char** buffer, int) const
{
    KVByteWriter w;
    WriteBlock(w, false);
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

QByteArray TAlgoParms::EditedState() const
{
    KVByteWriter w;
    WriteBlock(w, true);
    return w.Data();
}

void TAlgoParms::ParseBlock(KVByteReader& r, TBlock& b)
{
    for (TMappingRow& row : b.Rows) {
        // Only the 405 layout carries switch bytes; for 401 the row keeps the switch preset by the
        // caller.
        if (b.Version == kLayout)
            row.On = r.ReadU8() != 0;
        row.Value = kvReadBlockText(r);
        row.Rewrite = kvReadBlockText(r);
    }
    b.Values.resize(size_t(r.ReadCount(4)));
    for (float& value : b.Values)
        value = r.ReadFloat();
    b.Text = kvReadBlockText(r);
    b.Variables = ReadControlVariableList(r);
}

void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    TBlock b;
    b.Version = r.ReadI32();
    // Any other version returns silently before anything changes.
    if (b.Version != kLayout && b.Version != kOldLayout)
        return;
    for (size_t i = 0; i < b.Rows.size(); ++i)
        b.Rows[i].On = Table[i].On;  // an old block has no switches
    ParseBlock(r, b);

    // A block written where the other separator is local reads as numbers.
    const QChar separator = LocalSeparator();
    // Example: a block holding "0.5" loaded where ',' is local becomes "0,5".
    const QChar other = separator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    for (TMappingRow& row : b.Rows)
        row.Value.replace(other, separator);

    // Everything has been parsed before the first member changes. The values go through SetValues,
    // so they are swapped under the lock and counted only when they differ.
    Table = b.Rows;
    SetValues(std::move(b.Values));
    SetText(b.Text);
    ReplaceControlVariables(b.Variables);
}

}  // namespace kvletterscan
