// The panel that frames an object's form: its colour shows the object's
// composition mode, and a click on the panel itself (not on the controls it
// holds) steps the mode; which step follows which colour is the form's.
#pragma once

#include <QColor>
#include <QFrame>
#include <functional>

#include "kvexport.h"

class QMenuBar;
class QPushButton;

class KV_API TModeFrame : public QFrame {
    Q_OBJECT
public:
    TModeFrame(QWidget* parent, std::function<void()> click);

    QColor Colour() const;
    void SetColour(const QColor& colour);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> Click;
};

// Lays a form out as its menu, the mode panel filling it and a centred "Ok"
// button below; returns the button.
KV_API QPushButton* LayOutModeForm(QWidget* form, QMenuBar* menu, TModeFrame* panel);
