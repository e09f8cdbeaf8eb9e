// Characters typed as the keyboard delivers them: a key press and release
// per character, the character as the events' text. QTest::keyClicks sends
// only Latin-1, so typographic characters and those beyond need this.
#pragma once

#include <QList>
#include <QString>
#include <QTest>

inline void kvTypeText(QWidget* widget, const QString& text)
{
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
    }
}
