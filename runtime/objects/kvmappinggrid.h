// The grid in which the user gives each track's variables a channel of an
// attractor-driven algorithm: one row per track, one column per control
// variable, a channel's name in a cell. Row 0 and column 0 hold the headings
// and take no edits. What the grid shows becomes the object's mapping only
// when the form applies it.
#pragma once

#include <QRgb>
#include <QStringList>
#include <QTableWidget>
#include <cstdint>
#include <vector>

#include "kvexport.h"

class QMenu;
class TAbstrParameters;
class TKVAttractorAlgo;

// A plug-in's channels: names of codes 1..Count, the grid menu's captions for
// them, and the colours of the first half, whose cells are drawn as
// ellipses; the second half are their complements, drawn as rectangles in
// the same colours.
struct KV_API TChannelSet {
    int Count;
    const char* const* Names;
    const char* const* MenuCaptions;
    const QRgb* Colours;  // Count / 2
    const char* WidestText;  // the narrowest column fits it beside the mark

    int CodeOf(const QString& text) const;  // 0 for no channel
};

class KV_API TMappingGrid : public QTableWidget {
    Q_OBJECT
public:
    TMappingGrid(TKVAttractorAlgo* algo, const TChannelSet& channels, QWidget* parent = nullptr);

    // Rows from the object's tracks, columns from its control variables, the
    // cells from its mapping.
    void Build();
    // The cells as the object's mapping (rows whose track has left the tree
    // since the grid was built are passed over).
    void Apply();

    // The grid menu's commands on the current cell; they do nothing outside
    // the cells of row 1 or more and column 1 or more.
    void ClearColumn();
    void RandomizeColumn();
    void SetChannel(int code);

    QMenu* Menu() const { return GridMenu; }
    // The rectangle of a cell's channel mark, in viewport coordinates.
    static QRect MarkRect(const QRect& cell);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool IsDataCell(int row, int column) const;
    // The row's track while it is still one of the object's tracks.
    TAbstrParameters* TrackOfRow(int row) const;
    bool RowHasVariable(int row, int column) const;
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    // Where the column's variable stands in the control-variable list now.
    int ControlVariableOfColumn(int column) const;
    void CycleCell(int row, int column);

    TKVAttractorAlgo* Algo;
    const TChannelSet& Channels;
    std::vector<int> ColumnVariables;
    std::vector<TAbstrParameters*> RowTracks;
    // Their life serials when the grid was built: a row never stands for an
    // object made later at its track's address.
    std::vector<uint64_t> RowSerials;
    QMenu* GridMenu;
};
