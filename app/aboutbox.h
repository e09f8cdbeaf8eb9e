// The about window: the program's picture with its version, shown as a
// splash at start and by "&About...". It closes on a click, when another
// window becomes active, or after ten seconds; at most one exists. The
// splash goes as the main window becomes active; "&About..." stays until
// the user turns to another window (a click in one, or another program),
// since closing the menu hands the activation back by itself.
#pragma once

#include <QPixmap>
#include <QWidget>

class TAboutBox : public QWidget {
    Q_OBJECT
public:
    // Brings the existing window to the front, or makes and shows a new one.
    static void ShowAboutBox();
    // The same at start, closing as soon as another window becomes active.
    static void ShowSplash();
    // The window while it exists, else null.
    static TAboutBox* Current();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
    // A tool window that never becomes active itself learns of another
    // window's activation here.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit TAboutBox(bool splash);
    ~TAboutBox() override;
    static void Show(bool splash);
    static QPixmap Picture();

    bool FSplash;

    QPixmap FPicture;
};
