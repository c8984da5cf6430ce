/*
 * Implements a Prompter for tests that logs each call as a Prompt (kind, text, buttons) in
 * m_prompts and answers it from queues filled beforehand by answerConfirm, answerAsk and
 * answerFileName. The constructor installs the object as the current prompter, and the destructor
 * sets the current prompter to nullptr whichever object is current then.
 */
#include "ScriptedPrompter.h"

ScriptedPrompter::ScriptedPrompter()
{
    Prompter::setCurrent(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    Prompter::setCurrent(nullptr);
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const Prompt &p : m_prompts)
        out.append(p.text);
    return out;
}

QString ScriptedPrompter::lastText() const
{
    return m_prompts.isEmpty() ? QString() : m_prompts.last().text;
}

void ScriptedPrompter::message(const QString &text)
{
    m_prompts.append({ Prompt::Message, text, mbOK });
}

void ScriptedPrompter::warning(const QString &text)
{
    m_prompts.append({ Prompt::Warning, text, mbOK });
}

void ScriptedPrompter::error(const QString &text)
{
    m_prompts.append({ Prompt::Error, text, mbOK });
}

bool ScriptedPrompter::confirmDefaultNo(const QString &text)
{
    m_prompts.append({ Prompt::ConfirmDefaultNo, text, mbYes | mbNo });
    // confirm and confirmDefaultNo draw from the same m_confirmAnswers queue, so answers are used
    // in call order across both kinds; an empty queue answers false.
    return m_confirmAnswers.isEmpty() ? false : m_confirmAnswers.takeFirst();
}

bool ScriptedPrompter::confirm(const QString &text)
{
    m_prompts.append({ Prompt::Confirm, text, mbYes | mbNo });
    return m_confirmAnswers.isEmpty() ? false : m_confirmAnswers.takeFirst();
}

MsgButton ScriptedPrompter::ask(const QString &text, MsgButtons buttons, int helpContext)
{
    (void)helpContext;
    m_prompts.append({ Prompt::Ask, text, buttons });
    if (!m_askAnswers.isEmpty())
        return m_askAnswers.takeFirst();
    // With no scripted answer, the lowest set bit of buttons is returned, so for mbYes | mbNo it
    // is whichever of the two has the smaller value. With no buttons at all, bit shifts out to 0,
    // the loop ends and MsgButton(0) is returned.
    for (unsigned bit = 1; bit; bit <<= 1)
        if (buttons & bit)
            return MsgButton(bit);
    return MsgButton(0);
}

QString ScriptedPrompter::fileName(
    bool save, const QString &caption, const QString &start, const QString &filter)
{
    Q_UNUSED(save);
    Q_UNUSED(start);
    Q_UNUSED(filter);
    // Only the caption is recorded, and buttons keeps its default of 0.
    m_prompts.append({ Prompt::FileName, caption });
    return m_fileAnswers.isEmpty() ? QString() : m_fileAnswers.takeFirst();
}
