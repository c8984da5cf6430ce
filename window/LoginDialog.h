#pragma once

#include "db/EngineRefusal.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

// "登入": the person's name (使用者) and password (密碼) before the window opens, when the
// connection file gives no password. Enter logs in through attempt; a refusal is said in
// the window's language with the engine's own text as a grey detail line below it, the
// password is emptied, and after the third the dialog closes rejected, as Escape does.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    // attempt: nothing when the name and password let the person in, else the refusal.
    using Attempt
        = std::function<std::optional<EngineRefusal>(const QString &user, const QString &password)>;
    static constexpr int kTries = 3;

    LoginDialog(const QString &lastUser, Attempt attempt, QWidget *parent = nullptr);

    QLineEdit *userBox() const { return m_user; }
    QLineEdit *passwordBox() const { return m_password; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *detailLabel() const { return m_detail; }
    int failures() const { return m_failures; }

    // Enter: one try.
    void logIn();

private:
    Attempt m_attempt;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_message;
    QLabel *m_detail;
    int m_failures = 0;
};
