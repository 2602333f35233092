#include "ElidedButton.h"

#include "TextStyles.h"

#include <QEvent>
#include <QFontMetrics>

namespace ovramac {

ElidedButton::ElidedButton(QString fullText, QWidget* parent)
    : QPushButton(parent), m_fullText(std::move(fullText)) {
    TextStyles::makePlain(*this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    refreshText();
}

QString ElidedButton::shownText() const {
    QString shown = text();
    return shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QSize ElidedButton::sizeHint() const {
    // The whole text's width, whatever is shown now, so that eliding never changes the hint.
    const QSize base = QPushButton::sizeHint();
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_fullText) + 4, base.height()};
}

QSize ElidedButton::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("M\u2026M")), sizeHint().height()};
}

void ElidedButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    refreshText();
}

void ElidedButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) refreshText();
}

void ElidedButton::refreshText() {
    const QFontMetrics metrics(font());
    // Measured as the size hint measures it: a name that fits its hint is never shortened.
    const int room = std::max(0, width() - 4);
    const QString shown = metrics.horizontalAdvance(m_fullText) <= room
                              ? m_fullText
                              : metrics.elidedText(m_fullText, Qt::ElideMiddle, room);
    const QString label = TextStyles::buttonText(shown);
    if (label != text()) setText(label);
}

} // namespace ovramac
