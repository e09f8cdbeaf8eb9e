// The view-state block kept in project files: the zoom, the quantise grid and
// which rows are open.
#include <QTreeWidget>

#include "bytestream.h"
#include "childparts.h"

namespace {

constexpr int kStateVersion = 402;

}  // namespace

int TChildForm::SaveState(char*& buffer)
{
    KVByteWriter w;
    w.WriteI32(kStateVersion);
    w.WriteDouble(FTicksPerPixel);
    w.WriteI32(FQuantiseImage);
    w.WriteI32(FQuantise);
    const std::vector<QTreeWidgetItem*> rows = RowsInDisplayOrder();
    w.WriteI32(int32_t(rows.size()));
    for (QTreeWidgetItem* item : rows)
        w.WriteU8(item->childCount() > 0 && item->isExpanded() ? 1 : 0);
    w.WriteI32(0);
    for (int i = 0; i < 16; ++i)
        w.WriteU8(0);
    const int size = w.Size();
    buffer = new char[size_t(size)];
    std::copy(w.Data().constData(), w.Data().constData() + size, buffer);
    return size;
}

// A block is taken whole or not at all: a damaged one (short, a count past
// its end, a zoom or grid that would divide by zero) leaves the defaults.
void TChildForm::LoadState(const char* buffer, int size)
{
    FRestorePending = true;
    if (!buffer || size < 4)
        return;
    try {
        KVByteReader r(buffer, size);
        if (r.ReadI32() != kStateVersion)
            return;
        const double ticksPerPixel = r.ReadDouble();
        const int32_t image = r.ReadI32();
        const int32_t quantise = r.ReadI32();
        const int32_t count = r.ReadCount(1);
        std::vector<bool> expanded;
        expanded.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            expanded.push_back(r.ReadU8() != 0);
        r.ReadI32();
        r.Skip(16);
        if (ticksPerPixel >= 1.0 && ticksPerPixel <= 40.0)
            FTicksPerPixel = ticksPerPixel;
        if (quantise > 0)
            FQuantise = quantise;
        if (image >= 0 && image < kvQuantiseGridCount)
            FQuantiseImage = image;
        ShowQuantisePicture();
        FExpandedStates = std::move(expanded);
        UpdateScrollBar();
    } catch (const EStreamError&) {
    }
}
