#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

// "登入": the person's name (使用者) and password (密碼) before the window opens, when the
// connection file gives no password. Enter logs in through attempt; a refusal shows the
// engine's text and empties the password, and after the third the dialog closes
// rejected, as Escape does.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    // attempt: "" when the name and password let the person in, else the engine's text.
    using Attempt = std::function<QString(const QString &user, const QString &password)>;
    static constexpr int kTries = 3;

    LoginDialog(const QString &lastUser, Attempt attempt, QWidget *parent = nullptr);

    QLineEdit *userBox() const { return m_user; }
    QLineEdit *passwordBox() const { return m_password; }
    QLabel *messageLabel() const { return m_message; }
    int failures() const { return m_failures; }

    // Enter: one try.
    void logIn();

private:
    Attempt m_attempt;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_message;
    int m_failures = 0;
};
