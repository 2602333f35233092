#pragma once

#include <QPushButton>

namespace ovramac {

// A plain text button for user text of any length: it shows the text verbatim ("&" included)
// and, where it does not fit, shortened in the middle with an ellipsis.
class ElidedButton final : public QPushButton {
    Q_OBJECT
public:
    ElidedButton(QString fullText, QWidget* parent);

    const QString& fullText() const { return m_fullText; }
    // What is shown now, without the shortcut escaping.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshText();

    QString m_fullText;
};

} // namespace ovramac
