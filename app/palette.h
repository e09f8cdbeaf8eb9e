// The algorithm palette: one button per algorithm of the libraries in the
// "Plugins" folder, on tabs named by each algorithm's menu group. A click
// asks the active view to insert the algorithm; another mouse button shows
// its help. The scan registers every algorithm with the factory and closes
// each library again; the factory opens it when the algorithm is first made.
#pragma once

#include <QTabWidget>
#include <functional>

class QToolBar;
class QToolButton;
class TAbstrFactory;

class TAlgorithmPalette : public QTabWidget {
    Q_OBJECT
public:
    // insert: hands an algorithm's unique id to the active view.
    TAlgorithmPalette(QWidget* parent, std::function<void(int uniqueID)> insert);

    // Scans the folder's libraries once; the factory may be null.
    void ScanAlgorithmPlugins(const QString& pluginFolder, TAbstrFactory* factory);

    // The button of an algorithm, null when there is none (tests).
    QToolButton* ButtonOf(int uniqueID) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QToolBar* ToolBarFor(const QString& group);
    void ToolButtonMouseDown(QToolButton* button, Qt::MouseButton which);

    std::function<void(int)> FInsert;
    TAbstrFactory* FFactory = nullptr;
    QToolBar* ToolBar1 = nullptr;
};
