#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace ovramac {

class Companion;

// Asks for the server address and access key and stores them for the listen loop. A problem
// with what was typed is said in the dialog, which then stays open; nothing is written.
class ConnectDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ConnectDialog(Companion& state, QWidget* parent = nullptr);

    void accept() override;

private:
    Companion& m_state;
    QLineEdit* m_address;
    QLineEdit* m_key;
    QLabel* m_problem;
};

} // namespace ovramac
