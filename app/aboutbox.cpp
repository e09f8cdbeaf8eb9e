/*
 * Keeps at most one about window, found through a guarded pointer that goes null by itself once
 * the window is deleted. Show either raises the existing window or builds a new one; the
 * constructor paints the picture once, lays the version label over it, centres the window, arms
 * the ten-second close and installs an application-wide event filter. The splash and the about box
 * differ only in what closes them: the splash reacts to focus and activation changes, the about
 * box to presses elsewhere and to the application going inactive. Since the window deletes itself
 * on close, each of these closes ends in the destructor.
 */
#include "aboutbox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

// A QPointer, so Current and Show see null rather than a dangling window once the box has been
// deleted.
QPointer<TAboutBox> aboutBox;
constexpr int closeAfterMs = 10000;

}  // namespace

TAboutBox* TAboutBox::Current() { return aboutBox.data(); }

void TAboutBox::ShowAboutBox() { Show(false); }

void TAboutBox::ShowSplash() { Show(true); }

void TAboutBox::Show(bool splash)
{
    // A second request only raises the window and leaves its splash flag as it was: an About
    // request while the splash shows keeps the splash's closing rules.
    if (aboutBox) {
        aboutBox->raise();
        return;
    }
    // The constructor is private, so this is the only place a box is made.
    aboutBox = new TAboutBox(splash);
    aboutBox->show();
}

QPixmap TAboutBox::Picture()
{
    // The program's picture: a staff under the program's name.
    QPixmap picture(447, 281);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, picture.height());
    sky.setColorAt(0, QColor(16, 24, 64));
    sky.setColorAt(1, QColor(64, 96, 160));
    p.fillRect(picture.rect(), sky);
    p.setPen(QPen(QColor(255, 255, 255, 110), 1.5));
    for (int line = 0; line < 5; ++line) {
        const qreal y = 170 + line * 12;
        p.drawLine(QPointF(24, y), QPointF(picture.width() - 24, y));
    }
    p.setBrush(QColor(255, 255, 255, 180));
    p.setPen(Qt::NoPen);
    const int notes[][2] = {{70, 206}, {130, 194}, {190, 200}, {250, 176}, {310, 188}, {370, 170}};
    for (const auto& note : notes) {
        p.drawEllipse(QPointF(note[0], note[1]), 7, 5);
        // Each stem rises 34 pixels from the right edge of its note head.
        p.fillRect(QRectF(note[0] + 5.5, note[1] - 34, 1.8, 34), QColor(255, 255, 255, 180));
    }
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(64);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 255, 128));
    p.drawText(QRect(0, 40, picture.width(), 90), Qt::AlignCenter, QStringLiteral("Korvane"));
    return picture;
}

TAboutBox::TAboutBox(bool splash)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), FSplash(splash)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setAttribute(Qt::WA_DeleteOnClose);
    FPicture = Picture();
    setFixedSize(FPicture.size());
    auto* version = new QLabel(QStringLiteral(" version 5.05"), this);
    version->setObjectName(QStringLiteral("Label3"));
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    version->setStyleSheet(QStringLiteral("color: rgb(255, 255, 128); background: transparent;"));
    version->adjustSize();
    // adjustSize first, so the label's width is known and it sits 8 pixels in from the top right
    // corner.
    version->move(width() - version->width() - 8, 8);
    // Without a primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The timer has this window as its context, so it is dropped if the window was closed and
    // deleted earlier.
    QTimer::singleShot(closeAfterMs, this, &QWidget::close);
    // A filter on the application sees the events of every object, which lets the box watch other
    // windows.
    qApp->installEventFilter(this);
    if (FSplash) {
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
            if (focused && focused != windowHandle())
                close();
        });
    } else {
        // Another program made active: the program has no active window.
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Any state other than active, such as inactive or hidden, closes the box.
            if (state != Qt::ApplicationActive)
                close();
        });
    }
}

TAboutBox::~TAboutBox()
{
    if (aboutBox == this)
        aboutBox = nullptr;
}

void TAboutBox::paintEvent(QPaintEvent*)
{
    QPainter(this).drawPixmap(0, 0, FPicture);
}

// Any click on the picture closes it.
void TAboutBox::mousePressEvent(QMouseEvent*) { close(); }

bool TAboutBox::eventFilter(QObject* watched, QEvent* e)
{
    auto* w = qobject_cast<QWidget*>(watched);
    // Another top-level window's activation closes the splash, one event loop pass later rather
    // than during that window's own event.
    if (FSplash && e->type() == QEvent::WindowActivate && watched != this) {
        if (w && w->isWindow())
            QTimer::singleShot(0, this, &QWidget::close);
    }
    // The user turning to another window of the program: a press in it.
    // The press itself goes on to that window.
    if (!FSplash && e->type() == QEvent::MouseButtonPress && w && w->window() != this)
        QTimer::singleShot(0, this, &QWidget::close);
    // The filter never swallows an event: the watched object still receives it.
    return QWidget::eventFilter(watched, e);
}

bool TAboutBox::event(QEvent* e)
{
    // The splash also closes when it loses activation itself.
    if (FSplash && e->type() == QEvent::WindowDeactivate)
        close();
    return QWidget::event(e);
}
