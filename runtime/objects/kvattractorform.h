// The editor form the attractor-driven algorithms share: the attractor's
// display with its density and a library of stored attractors, the grid of
// channels per track and variable, the option of one step per request or
// per time step, and "Ok", which makes the grid the object's mapping. Each
// plug-in gives its channels, its size and texts, and adds what it alone
// has (the picture scan's picture and drawn orbits).
//
// Everything the form reads or changes of the object it does under the
// object's DataLock(), since a composition may be reading it meanwhile.
#pragma once

#include <QSize>
#include <QWidget>

#include "kvexport.h"

class QAction;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QPushButton;
class QSlider;
class QTabWidget;
class TAttractorDisplay;
class TAttractorLibrary;
class TKVAttractorAlgo;
class TMappingGrid;
struct TChannelSet;

// What differs between the plug-ins' forms.
struct KV_API TAttractorFormStyle {
    QSize Size;
    const TChannelSet& Channels;
    const char* IterateCaption;  // the Options item
    int DensityMargin;           // how much narrower the density bar is than its panel
    const char* AboutText;
};

class KV_API TKVAttractorForm : public QWidget {
    Q_OBJECT
public:
    // The library tables of the attractor kinds 0, 1 and 2.
    static const char* const kLibraryTables[3];

    TKVAttractorForm(TKVAttractorAlgo* algo, int attractorKind, const TAttractorFormStyle& style);
    ~TKVAttractorForm() override;

    int GetAttractorKind() const { return AttractorKind; }

    // Fills the display white and draws the attractor as many times as the
    // density says, and its start point.
    void Redraw();
    // "New": new random parameters (an empty orbit), named "New", never stored.
    void NewAttractor();

    TAttractorDisplay* Display() const { return AttractorDisplay; }
    TAttractorLibrary* Library() const { return AttractorLibrary; }
    TMappingGrid* Grid() const { return MappingGrid; }
    QSlider* DensityBar() const { return Density; }
    QTabWidget* Pages() const { return PageControl; }
    QAction* IterateItem() const { return Iterate; }
    QMenu* DisplayMenu() const { return DisplayPopup; }

protected:
    // Free-form attractors take the points the user draws; the others have
    // no points to add.
    virtual void AddOrbitPoint(float x, float y) {}
    QMenuBar* MenuBar() const { return Menus; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    TKVAttractorAlgo* Algo;

private:
    void Shown();
    void DisplayPressed(QMouseEvent* event);
    void DisplayMoved(QMouseEvent* event);
    void DisplayReleased(QMouseEvent* event);
    void DrawPoint(const QPoint& at);

    int AttractorKind;
    bool WasShown = false;
    QMenuBar* Menus;
    QTabWidget* PageControl;
    TAttractorDisplay* AttractorDisplay;
    TAttractorLibrary* AttractorLibrary;
    TMappingGrid* MappingGrid;
    QSlider* Density;
    QPushButton* NewButton;
    QMenu* DisplayPopup;
    QAction* Iterate;
};
