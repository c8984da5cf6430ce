/*
 * Asks for a user name and password and checks them through the given attempt callback. Each
 * failure is counted, up to kTries, after which the dialog rejects.
 */
#include "window/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(const QString &lastUser, Attempt attempt, QWidget *parent)
    : QDialog(parent)
    , m_attempt(std::move(attempt))
{
    setWindowTitle(QStringLiteral("登入"));
    setObjectName(QStringLiteral("LoginDialog"));
    m_user = new QLineEdit(lastUser, this);
    m_user->setObjectName(QStringLiteral("LoginUser"));
    // Caps the input lengths at 31 and 64 characters.
    m_user->setMaxLength(31);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("LoginPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(64);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("LoginMessage"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00000"));
    m_message->hide();
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("LoginDetail"));
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detail->setStyleSheet(QStringLiteral("color: #707070"));
    m_detail->hide();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("使用者(&U)"), m_user);
    form->addRow(QStringLiteral("密碼(&P)"), m_password);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("登入(&L)"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("結束(&X)"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::logIn);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(m_detail);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    // A known last user puts the cursor in the password box, so only the password needs typing.
    if (lastUser.isEmpty())
        m_user->setFocus();
    else
        m_password->setFocus();
}

void LoginDialog::logIn()
{
    const QString user = m_user->text().trimmed();
    // A blank name (after trimming) shows a message without calling attempt and without counting a
    // failure.
    if (user.isEmpty()) {
        m_message->setText(QStringLiteral("請輸入使用者"));
        m_message->show();
        m_detail->hide();
        m_user->setFocus();
        return;
    }
    const std::optional<EngineRefusal> refused = m_attempt(user, m_password->text());
    // The password is emptied after every attempt, whether it succeeded or not.
    m_password->clear();
    if (!refused) {
        accept();
        return;
    }
    ++m_failures;
    if (m_failures >= kTries) {
        reject();
        return;
    }
    // The remaining count is kTries - failures; after the first refusal it shows 2.
    m_message->setText(
        refused->text() + QStringLiteral("\n(還可再試 %1 次)").arg(kTries - m_failures));
    m_message->show();
    m_detail->setText(refused->detail());
    // The grey detail line is shown only when the refusal carries engine text.
    m_detail->setVisible(!refused->detail().isEmpty());
    m_password->setFocus();
}
