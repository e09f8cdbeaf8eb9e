// The about window: the program's picture with its version, shown as a
// splash at start and by "&About...". It closes on a click, when another
// window becomes active, or after ten seconds; at most one exists.
#pragma once

#include <QPixmap>
#include <QWidget>

class TAboutBox : public QWidget {
    Q_OBJECT
public:
    // Brings the existing window to the front, or makes and shows a new one.
    static void ShowAboutBox();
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
    TAboutBox();
    ~TAboutBox() override;
    static QPixmap Picture();

    QPixmap FPicture;
};
