// tarn-promo's command line against its own help: every option a command's --help names
// is taken by the parser with as many values as the help shows, every option the parser
// takes is named; usage errors; and the bash completion, run in bash.

#include "TarnPromoRun.h"

#include "cli/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The commands of the overview: the first word of each line under "指令 / commands:"
// indented by two.
QStringList helpCommands(const QString &help)
{
    // Collects command names by switching a flag on at a line starting with "指令" and off at the
    // next empty line. Inside that span, only lines indented by exactly two spaces whose third
    // character is a letter give their first word. The heading itself and deeper-indented
    // continuation lines are passed over; for example "  import FILE  ..." gives "import".
    QStringList names;
    bool inCommands = false;
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("指令")))
            inCommands = true;
        else if (line.isEmpty())
            inCommands = false;
        else if (inCommands && line.size() > 2 && line.startsWith(QLatin1String("  "))
            && line[2].isLetter())
            names << line.mid(2).section(QLatin1Char(' '), 0, 0);
    }
    // The names come in the order the overview lists them, so the data rows built from them follow
    // that order.
    return names;
}

// A command's options as its --help lists them: "--name" → how many value words follow
// it on its line ("  --period START END   ...": 2).
QHash<QString, int> helpOptions(const QString &help)
{
    // Needs exactly two leading spaces, the option, single-space-separated value words, then at
    // least two spaces before the description. A value word can't cross a double space, so the
    // capture stops at the gap: "  --period START END   from" captures " START END" and counts 2.
    // An option line with one space before its text, or with no description, is not counted.
    static const QRegularExpression line(QStringLiteral("^  (--[a-z-]+)((?: \\S+)*)  "));
    QHash<QString, int> options;
    for (const QString &l : help.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        // If an option shows up on two lines, the later line's value count replaces the earlier
        // one.
        if (m.hasMatch())
            options.insert(
                m.captured(1), m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    }
    return options;
}

// Every "--name" anywhere in a text.
QSet<QString> namedOptions(const QString &text)
{
    // Matches inside any text, so "--format=json" yields "--format" and "tarn-promo --site-dir
    // DIR" yields "--site-dir". The set keeps each name once.
    static const QRegularExpression word(QStringLiteral("--[a-z][a-z-]*"));
    QSet<QString> names;
    for (const QRegularExpressionMatch &m : word.globalMatch(text))
        names.insert(m.captured(0));
    return names;
}

} // namespace

// initTestCase fills the fields that every later slot reads: the overview, its commands, the union
// of all commands' options and the saved completion script. QtTest runs initTestCase before any
// _data function, so m_commands is ready when rows are made from it.
class TestTarnPromoHelp : public QObject
{
    Q_OBJECT

private:
    QString m_overview;
    QStringList m_commands;
    // Filled from every command's help; helpAndParserAgree uses it to try each command with
    // options that only other commands list.
    QSet<QString> m_everyOption; // named by any command's help
    // Empty when bash is not on the PATH; the two completion tests skip then.
    QString m_bash;
    // The folder and everything in it go away with the test object; complete() runs bash in it, so
    // the file names it offers are known.
    QTemporaryDir m_folder; // the completion script, a file and a folder to complete

private slots:
    void initTestCase()
    {
        const TarnPromoRun r = TarnPromoRun::of({ "--help" });
        QCOMPARE(r.status, 0);
        m_overview = r.out;
        // Requiring two known commands keeps a changed heading from silently leaving m_commands
        // empty, which would make the data-driven tests pass with no rows.
        m_commands = helpCommands(m_overview);
        QVERIFY2(
            m_commands.contains("import") && m_commands.contains("tags"), qPrintable(m_overview));
        // Each command's own help must exit 0; the options named across all of them are merged for
        // the refusal checks.
        for (const QString &command : m_commands) {
            const TarnPromoRun help = TarnPromoRun::of({ command, "--help" });
            QCOMPARE(help.status, 0);
            for (const QString &name : helpOptions(help.out).keys())
                m_everyOption.insert(name);
        }

        // findExecutable gives an empty string when bash can't be found.
        m_bash = QStandardPaths::findExecutable("bash");
        // The script is written to a file so bash can source it by a relative path from the
        // working folder.
        const TarnPromoRun script = TarnPromoRun::of({ "--completion", "bash" });
        QCOMPARE(script.status, 0);
        QFile file(m_folder.filePath("tarn-promo.bash"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script.out.toUtf8());
        file.close();
        // Opening for writing creates an empty bill.xlsx, and the "sites" folder is made next to
        // it; the completion rows expect exactly these two names.
        QFile bill(m_folder.filePath("bill.xlsx"));
        QVERIFY(bill.open(QIODevice::WriteOnly));
        QVERIFY(QDir(m_folder.path()).mkdir("sites"));
    }

    void helpAndParserAgree_data()
    {
        QTest::addColumn<QString>("command");
        // One row per command, named after it, so a failure names the command.
        for (const QString &command : m_commands)
            QTest::newRow(qPrintable(command)) << command;
    }
    void helpAndParserAgree()
    {
        QFETCH(QString, command);
        const QString help = TarnPromoRun::of({ command, "--help" }).out;
        // Every command's help must show its own usage and must list --site-dir among its options.
        QVERIFY2(help.contains("tarn-promo " + command), qPrintable(help));
        const QHash<QString, int> options = helpOptions(help);
        QVERIFY2(options.contains("--site-dir"), qPrintable(help));
        // The usage line names no option the list leaves out, and the overview's line
        // of the command names the same ones.
        const QString usage = help.section(QStringLiteral("\n\n"), 0, 0);
        // The usage is the help's first paragraph, up to the first blank line. Each option it
        // mentions must also be in the listed options.
        for (const QString &name : namedOptions(usage))
            QVERIFY2(options.contains(name), qPrintable(name));
        // Commands whose usage shows a FILE get a file name first, so the parse isn't refused for
        // want of one.
        QStringList head { command };
        if (usage.contains("tarn-promo " + command + " FILE"))
            head << "f.xlsx";

        // Each listed option is given exactly the number of values its help line shows: "--period"
        // with 2 gets "v0 v1", a flag gets none. The parser must then run with those values stored
        // under the name without dashes.
        for (auto o = options.cbegin(); o != options.cend(); ++o) {
            const QString &name = o.key();
            QStringList values;
            for (int i = 0; i < o.value(); ++i)
                values << QStringLiteral("v%1").arg(i);
            const CommandLine taken = CommandLine::parse(head + QStringList { name } + values);
            // --completion's value must name a shell, so a dummy value has to end in a usage
            // message that names the option.
            if (name == QLatin1String("--completion")) {
                QCOMPARE(taken.action, CommandLine::Action::Usage); // "v0" is no shell
                QVERIFY2(taken.text.contains(name), qPrintable(taken.text));
                continue;
            }
            QVERIFY2(
                taken.action == CommandLine::Action::Run, qPrintable(name + ": " + taken.text));
            QCOMPARE(taken.options.value(name.mid(2)), values);
            // One value short must be a usage error whose text begins with the option and "需要".
            // For example, "--period v0" must give a message starting "--period 需要".
            if (!values.isEmpty()) {
                // One value short: said, naming the option.
                values.removeLast();
                const CommandLine shortOf
                    = CommandLine::parse(head + QStringList { name } + values);
                QCOMPARE(shortOf.action, CommandLine::Action::Usage);
                QVERIFY2(shortOf.text.startsWith(name + " 需要"), qPrintable(shortOf.text));
            }
        }
        // Every other command's option is refused by this one, by name.
        for (const QString &name : m_everyOption) {
            if (options.contains(name))
                continue;
            // Two values follow each option, so an option taking up to two values is not refused
            // for lacking them. The message must say "<command> 不接受 <option>".
            const CommandLine refused = CommandLine::parse(head + QStringList { name, "a", "b" });
            QCOMPARE(refused.action, CommandLine::Action::Usage);
            QVERIFY2(refused.text.contains(command + " 不接受 " + name), qPrintable(refused.text));
        }
    }

    // The whole program: the status and a message naming what is wrong.
    void usageErrors_data()
    {
        // Each row gives the program's arguments and a piece of text its standard error must
        // contain.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown option") << QStringList { "check", "--bill", "B1", "--bogus" }
                                        << "不明的參數 (unknown argument): --bogus";
        QTest::newRow("single dash")
            << QStringList { "status", "-v" } << "不明的參數 (unknown argument): -v";
        QTest::newRow("missing value")
            << QStringList { "history", "--since" } << "--since 需要 1 個值";
        QTest::newRow("missing second value")
            << QStringList { "roll", "--from", "B1", "--to", "2027/01/01" } << "--to 需要 2 個值";
        QTest::newRow("stray argument") << QStringList { "check", "--bill", "B1", "extra" }
                                        << "不明的參數 (unknown argument): extra";
        QTest::newRow("two files")
            << QStringList { "read", "a.csv", "b.csv" } << "read takes one FILE";
        QTest::newRow("another command's option")
            << QStringList { "export", "--format", "json" } << "export takes no --format";
        // The "=" form hands a value to a flag that takes none, and the message gives the flag's
        // count of 0.
        QTest::newRow("a flag given a value")
            << QStringList { "import", "f.csv", "--dry-run=yes" } << "--dry-run 需要 0 個值";
        // Only checks that the refusal names the option, not the shell.
        QTest::newRow("unknown shell") << QStringList { "--completion", "fish" } << "--completion";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const TarnPromoRun r = TarnPromoRun::of(arguments);
        // Every usage error must exit with 2, put its message on standard error and print nothing
        // on standard output.
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    // Help wherever it is asked: of the command named before or after it, else the
    // overview.
    void helpOfACommand()
    {
        // roll's help is the reference. Asking with -h after a global option, or with --help
        // before other options and the command word, must print the same text.
        const QString roll = TarnPromoRun::of({ "roll", "--help" }).out;
        QCOMPARE(TarnPromoRun::of({ "--site-dir", "/x", "-h", "roll" }).out, roll);
        QCOMPARE(TarnPromoRun::of({ "--help", "--from", "B1", "roll" }).out, roll);
        // The help lists roll's own option and leaves out --rejects, which roll's help doesn't
        // name.
        QVERIFY(roll.contains("--include-stopped"));
        QVERIFY(!roll.contains("--rejects"));
        // A word that is no command gives the overview instead of an error.
        QCOMPARE(TarnPromoRun::of({ "frobnicate", "--help" }).out, m_overview);
    }

    // A command with sub-commands lists each in its own help as the overview does,
    // with its synopsis; a command without lists none.
    void subCommandsInTheirCommandsHelp()
    {
        const QString tags = TarnPromoRun::of({ "tags", "--help" }).out;
        // The sub-command list is the text after the "子指令 / sub-commands:" heading up to the next
        // blank line.
        const QString subCommands = tags.section(QStringLiteral("子指令 / sub-commands:\n"), 1)
                                        .section(QStringLiteral("\n\n"), 0, 0);
        for (const char *name : { "due", "hung", "print", "calibrate" }) {
            // The trailing space makes the match whole-word, so "tags print" can't be matched by a
            // longer name beginning the same way.
            const QString word = QStringLiteral("  tags ") + QLatin1String(name) + ' ';
            QVERIFY2(subCommands.contains(word), qPrintable(name + tags));
            QVERIFY2(m_overview.contains(word), qPrintable(name + m_overview));
        }
        // print's synopsis shows its two alternative outputs in parentheses.
        QVERIFY2(subCommands.contains("  tags print (--printer NAME | --output FILE.pdf)"),
            qPrintable(subCommands));
        QVERIFY2(subCommands.contains("tarn-promo tags 子指令 --help"), qPrintable(subCommands));
        // The list is not taken for the command's own options.
        QVERIFY(!helpOptions(tags).contains("--printer"));
        // Neither a command with no sub-commands nor a sub-command's own help shows the heading.
        QVERIFY(!TarnPromoRun::of({ "check", "--help" }).out.contains("子指令"));
        QVERIFY(!TarnPromoRun::of({ "tags", "due", "--help" }).out.contains("子指令"));
    }

    void bashCompletion_data()
    {
        // The last word is the one being completed; an empty word asks for everything that fits
        // there.
        QTest::addColumn<QStringList>("words"); // after "tarn-promo", the last one being typed
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("notOffered");
        QTest::newRow("commands") << QStringList { "" }
                                  << QStringList { "status", "import", "tags" }
                                  << QStringList { "--bill" };
        QTest::newRow("a command's options")
            << QStringList { "import", "buyer.xlsx", "--" }
            << QStringList { "--dry-run", "--rejects", "--period", "--site-dir", "--help" }
            << QStringList { "--output", "--include-stopped" };
        QTest::newRow("after a global option")
            << QStringList { "--site-dir", "s", "roll", "--i" }
            << QStringList { "--include-stopped" } << QStringList { "--dry-run" };
        QTest::newRow("after an option's values")
            << QStringList { "check", "--period", "2027/01/01", "2027/01/14", "--f" }
            << QStringList { "--format" } << QStringList {};
        QTest::newRow("history's formats")
            << QStringList { "history", "--format", "" } << QStringList { "text", "json", "csv" }
            << QStringList {};
        QTest::newRow("check's formats") << QStringList { "check", "--bill", "B1", "--format", "" }
                                         << QStringList { "text", "json" } << QStringList { "csv" };
        // "=" is its own word here, the way bash breaks "--format=j" by default. The script must
        // still read "j" as the start of a format value.
        QTest::newRow("a format after =") << QStringList { "read", "--format", "=", "j" }
                                          << QStringList { "json" } << QStringList { "text" };
        QTest::newRow("layouts") << QStringList { "tags", "--layout", "a4" }
                                 << QStringList { "a4-3x8", "a4-2x4" } << QStringList {};
        // Only bill.xlsx in the folder begins with "b"; a word that doesn't start with a dash gets
        // no options.
        QTest::newRow("a file to read") << QStringList { "read", "b" }
                                        << QStringList { "bill.xlsx" } << QStringList { "--sheet" };
        // --output is offered files and folders.
        QTest::newRow("an output file") << QStringList { "export", "--bill", "B1", "--output", "" }
                                        << QStringList { "bill.xlsx", "sites" } << QStringList {};
        // --site-dir is offered folders only.
        QTest::newRow("the site folder") << QStringList { "--site-dir", "" }
                                         << QStringList { "sites" } << QStringList { "bill.xlsx" };
        QTest::newRow("a command's own commands")
            << QStringList { "tags", "" } << QStringList { "due", "hung", "print", "calibrate" }
            << QStringList { "status" };
        QTest::newRow("the options of a command's own command")
            << QStringList { "tags", "due", "--" } << QStringList { "--date", "--format" }
            << QStringList { "--layout", "--changed-only" };
        QTest::newRow("a value of a command's own command's option") << QStringList { "tags", "due",
            "--format", "" } << QStringList { "json", "csv" } << QStringList {};
        // A bill number has nothing to complete from: no files, commands or options.
        QTest::newRow("nothing for a bill") << QStringList { "check", "--bill",
            "" } << QStringList {} << QStringList { "bill.xlsx", "status", "--format" };
    }
    void bashCompletion()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, notOffered);
        // Without bash the row is skipped, not failed.
        if (m_bash.isEmpty())
            QSKIP("no bash");
        // complete() returns nothing when bash fails, so the error check is what tells a failed
        // script from an empty reply.
        const QStringList reply = complete(words);
        QVERIFY2(m_bashError.isEmpty(), qPrintable(m_bashError));
        for (const QString &w : offered)
            QVERIFY2(reply.contains(w), qPrintable(w + " not in: " + reply.join(' ')));
        for (const QString &w : notOffered)
            QVERIFY2(!reply.contains(w), qPrintable(w + " in: " + reply.join(' ')));
    }

    // Each command's options as completed are the ones its help names.
    void completionFollowsTheHelp()
    {
        if (m_bash.isEmpty())
            QSKIP("no bash");
        // For every command, "--" must be completed to exactly what the help names. This catches
        // the help and the script drifting apart.
        for (const QString &command : m_commands) {
            const QStringList reply = complete({ command, "--" });
            QVERIFY2(m_bashError.isEmpty(), qPrintable(m_bashError));
            QSet<QString> named;
            for (const QString &name :
                helpOptions(TarnPromoRun::of({ command, "--help" }).out).keys())
                named.insert(name);
            // --help is offered everywhere, though the help doesn't list it as one of the
            // command's options.
            named.insert("--help");
            // Compared as sets, so order and repeats in COMPREPLY don't matter, but an extra or a
            // missing option fails.
            QCOMPARE(QSet<QString>(reply.cbegin(), reply.cend()), named);
        }
    }

private:
    // The completion script run in bash, in the folder holding "bill.xlsx" and the
    // folder "sites": what it offers for the words typed after "tarn-promo". A failing
    // bash offers nothing and leaves its error in m_bashError.
    QString m_bashError;
    // --norc and --noprofile keep the user's shell setup out. The -c script gets "bash" as $0 and
    // the typed words as $1 and on. It sources the completion file (exit 9 on failure) and checks
    // that tarn-promo is bound to _tarn_promo (exit 8). It then sets COMP_WORDS to "tarn-promo"
    // plus the words and COMP_CWORD to the count of words, which points at the last one. For {
    // "tags", "" } that is COMP_WORDS=(tarn-promo tags "") and COMP_CWORD=2. Finally it calls the
    // function and prints COMPREPLY one per line.
    QStringList complete(const QStringList &words)
    {
        // Cleared first so an earlier row's failure is not read as this one's.
        m_bashError.clear();
        QProcess p;
        p.setWorkingDirectory(m_folder.path());
        p.start(m_bash,
            QStringList { "--norc", "--noprofile", "-c",
                "source ./tarn-promo.bash || exit 9\n"
                "complete -p tarn-promo | grep -q -- '-F _tarn_promo' || exit 8\n"
                "COMP_WORDS=(tarn-promo \"$@\"); COMP_CWORD=$#; COMP_LINE=\"${COMP_WORDS[*]}\"\n"
                "_tarn_promo\n"
                "printf '%s\\n' \"${COMPREPLY[@]}\"",
                "bash" }
                + words);
        // A time-out or any nonzero exit records the code and bash's standard error; 8 or 9 point
        // to the script's own two checks.
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            m_bashError = QStringLiteral("bash exit %1: %2")
                              .arg(QString::number(p.exitCode()),
                                  QString::fromUtf8(p.readAllStandardError()));
            return {};
        }
        // SkipEmptyParts drops the piece after the final newline, and the lone blank line printf
        // writes when COMPREPLY is empty.
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
};

// A core application only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestTarnPromoHelp)
#include "tst_tarnpromohelp.moc"
