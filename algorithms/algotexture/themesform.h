// The editor of one texture event: name, colour, the grid of which track
// plays in which texture column (a click switches a cell, dragging a column
// or a row header swaps the patterns and leaves the titles), the minimum
// texture duration and the beat the column may change on. Grid, duration
// and beat reach the event at once under the algorithm's lock; the name when
// the form closes. Opening it writes nothing to the event.
#pragma once

#include <QDialog>

#include "kvalgoform.h"

class QAction;
class QLabel;
class QLineEdit;
class QSlider;
class QTableWidget;

namespace kvalgotexture {

class TThemeParms;
struct TThemeEvent;

class TThemeForm : public QDialog {
    Q_OBJECT
public:
    TThemeForm(TThemeParms& parms, TThemeEvent& event, QWidget* parent = nullptr);

    void FormShow();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitRowsToTracks();
    void FitCells();
    void AddTextureClick();
    void DeleteTextureClick();
    void RandomizeClick();
    void SetBeatMode(int16_t mode);
    void TBDurationChange(int position);
    void ColumnMoved(int from, int to);
    void RowMoved(int from, int to);
    // Exchanges two texture columns (Horizontal) or two track rows.
    void SwapCells(Qt::Orientation lines, int from, int to);

    TThemeParms& Parms;
    TThemeEvent& Event;

    QLineEdit* EventName;
    kvplugin::TColorPanel* ColorPanel;
    QTableWidget* Grid;
    QSlider* TBDuration;
    QLabel* DurationLabel;
    QAction* StrongBeat;
    QAction* WeakBeat;
    QAction* AnyBeat;
};

}  // namespace kvalgotexture
