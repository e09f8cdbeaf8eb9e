/*
 * Lays out a mode form and runs its mode panel. The panel's colour is the Window role of its
 * palette, which auto-fill paints as the background. A left-button release on the panel's own
 * background calls the click callback.
 */
#include "modeframe.h"

#include <QHBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "toolpictures.h"

TModeFrame::TModeFrame(QWidget* parent, std::function<void()> click) : QFrame(parent), Click(std::move(click))
{
    setAutoFillBackground(true);
}

QColor TModeFrame::Colour() const
{
    return palette().color(QPalette::Window);
}

void TModeFrame::SetColour(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void TModeFrame::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    // childAt gives null only over the frame's own background, not over a control it holds; the
    // rect test drops a release after the pointer was dragged off the panel.
    if (e->button() == Qt::LeftButton && rect().contains(at) && !childAt(at) && Click)
        Click();
}

QPushButton* LayOutModeForm(QWidget* form, QMenuBar* menu, TModeFrame* panel)
{
    auto* bottom = new QWidget(form);
    bottom->setFixedHeight(38);
    auto* ok = new QPushButton(QStringLiteral("Ok"), bottom);
    ok->setDefault(true);
    ok->setIcon(kvToolIcon(TToolPicture::Ok));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(ok);
    bottomLayout->addStretch(1);

    auto* layout = new QVBoxLayout(form);
    // With no margins or spacing, the panel's colour reaches the form's edges and meets the Ok
    // row.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menu);
    layout->addWidget(panel, 1);
    layout->addWidget(bottom);
    return ok;
}
