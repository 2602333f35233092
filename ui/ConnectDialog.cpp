/*
 * Asks for a server address and access key and hands both to the Companion when the user confirms.
 * The constructor builds the form and routes the button box to accept and reject. accept closes
 * the dialog only if saveServerConfig reports no problem; otherwise it shows the returned text and
 * leaves the fields as typed for another try.
 */
#include "ConnectDialog.h"

#include "TextStyles.h"

#include "ovramac/app/Companion.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ovramac {

// The Companion is held by reference and must outlive the dialog.
ConnectDialog::ConnectDialog(Companion& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("connectDialog"));
    setWindowTitle(QStringLiteral("Connect to Server"));
    auto* layout = new QVBoxLayout(this);
    // The dialog is never smaller than what it holds: a problem line grows it, never squashes it.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    auto* intro = new QLabel(QStringLiteral("The address and access key of your Ovra server. They are "
                                            "saved in ~/.ovra/config.json, readable by you alone."),
                             this);
    intro->setWordWrap(true);
    TextStyles::showPlainText(*intro);
    layout->addWidget(intro);

    // Made without a parent; addLayout below gives it to the outer layout.
    auto* form = new QFormLayout();
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("serverAddress"));
    m_address->setPlaceholderText(QStringLiteral("https://"));
    m_address->setAccessibleName(QStringLiteral("Server address"));
    m_address->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_address->setText(m_state.savedServerAddress());
    // The ampersand makes Alt+A move the focus to the field, as Alt+K does for the key.
    form->addRow(QStringLiteral("Server &address:"), m_address);

    // A credential: typed blind, never filled in again, not copied out of the field.
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("accessKey"));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setAccessibleName(QStringLiteral("Access key"));
    m_key->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    form->addRow(QStringLiteral("Access &key:"), m_key);
    layout->addLayout(form);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("connectProblem"));
    m_problem->setWordWrap(true);
    TextStyles::showPlainText(*m_problem);
    QPalette warning = m_problem->palette();
    // The red is chosen once, against the dialog's palette at construction.
    warning.setColor(QPalette::WindowText, TextStyles::system(TextStyles::SystemColor::red, palette()));
    m_problem->setPalette(warning);
    // While hidden, the label takes no room in the layout.
    m_problem->hide();
    layout->addWidget(m_problem);

    auto* buttons = new QDialogButtonBox(this);
    auto* connectButton = buttons->addButton(QStringLiteral("Connect"), QDialogButtonBox::AcceptRole);
    connectButton->setObjectName(QStringLiteral("connectAccept"));
    // As the default button, it lets Enter in either field submit the form.
    connectButton->setDefault(true);
    auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("connectCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

// Runs in place of the base accept, so an accepted result means the save reported no problem.
void ConnectDialog::accept() {
    const auto problem = m_state.saveServerConfig(m_address->text(), m_key->text());
    if (problem) {
        m_problem->setText(*problem);
        m_problem->show();
        // Comes after show, so the size hint counts the problem line. The dialog only grows: at
        // 500 by 200 with a hint of 380 by 240, it becomes 500 by 240.
        resize(size().expandedTo(sizeHint()));
        return;
    }
    // The typed key does not stay in the field once it has been handed over, even if the dialog
    // object lives on.
    m_key->clear();
    QDialog::accept();
}

} // namespace ovramac
