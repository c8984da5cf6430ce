/*
 * Builds tarn-promo's bash completion script from the command table. It collects the option names
 * by how many values they take, the completion of each option's values, each command's own
 * options, the one-word command names, the second words of two-word commands and the commands that
 * take a file, then fills them into one script template as %1 to %8. When bash asks for
 * completions, the generated _tarn_promo walks the typed words: it steps over option values, finds
 * the command, and offers values for a pending option, option names, command names, second words
 * or file names.
 */
#include "cli/BashCompletion.h"

#include "cli/CommandTable.h"

#include <map>

namespace {

// The option as it is typed, e.g. the name "format" gives "--format".
QString dashed(const OptionDeclaration &o)
{
    return QStringLiteral("--") + o.name;
}

// What completes a value of o: a line of the script, or empty for nothing.
QString valueCompletion(const OptionDeclaration &o)
{
    // Text values get no completion: the empty result keeps them out of the value arms, so the
    // script offers nothing for them.
    switch (o.kind) {
    case ValueKind::File:
        return QStringLiteral("_tarn_promo_files");
    case ValueKind::Folder:
        return QStringLiteral("_tarn_promo_folders");
    case ValueKind::Choice:
        return QStringLiteral("_tarn_promo_words \"%1\"").arg(o.choices.join(QLatin1Char(' ')));
    case ValueKind::Text:
        break;
    }
    return {};
}

} // namespace

QString BashCompletion::script()
{
    const std::vector<CommandDeclaration> &commands = CommandTable::commands();

    // Every option by how many values it takes, to step over them.
    std::map<int, QStringList> byArity;
    // globals ends up as every global option plus --help; the script offers it after the typed
    // command's own options.
    QStringList globals;
    for (const OptionDeclaration &o : CommandTable::globalOptions()) {
        byArity[o.arity] << dashed(o);
        globals << dashed(o);
    }
    // --help is not in the global option table, yet it is offered with every command.
    globals << QStringLiteral("--help");
    // A name whose count differs between commands (--to: roll's period, calendar's day)
    // steps over the first command's count.
    for (const CommandDeclaration &c : commands)
        for (const OptionDeclaration &o : c.options) {
            // The count comes from CommandTable::arity by name, not from o, so a name shared by
            // several commands gets one count; the contains check keeps it from being listed twice
            // in that count's arm.
            const int arity = CommandTable::arity(o.name);
            if (!byArity[arity].contains(dashed(o)))
                byArity[arity] << dashed(o);
        }

    // One case arm per count above zero, the names joined by "|", e.g. two names taking 2 values
    // give "--a|--b) pending=$word; left=2 ;;", so the script skips the next two words; options
    // taking no value fall to the "-*)" arm.
    QString skip;
    for (const auto &[arity, names] : byArity)
        if (arity > 0)
            skip += QStringLiteral("            %1) pending=$word; left=%2 ;;\n")
                        .arg(names.join(QLatin1Char('|')))
                        .arg(arity);

    // Global options' value arms use the pattern "*:--name", so they match whatever command was
    // found; they are written before any command's own arms.
    QString values;
    for (const OptionDeclaration &o : CommandTable::globalOptions())
        if (const QString line = valueCompletion(o); !line.isEmpty())
            values += QStringLiteral("            *:%1) %2 ;;\n").arg(dashed(o), line);
    QString options;
    QStringList names;
    QStringList fileCommands;
    // A command's own commands ("tags due"): the second word turns the command into them.
    QStringList subCommands;
    // A std::map keeps the parent words sorted, e.g. "tags due" adds "due" under "tags".
    std::map<QString, QStringList> subWords;
    for (const CommandDeclaration &c : commands) {
        // Names with a blank are quoted as one case pattern.
        const QString pattern = QLatin1Char('"') + c.name + QLatin1Char('"');
        // A name with a blank goes to %7, where the script joins it as "$command $word"; section('
        // ', 1) keeps only the word after the first blank.
        if (c.name.contains(QLatin1Char(' '))) {
            subCommands << pattern;
            subWords[c.name.section(QLatin1Char(' '), 0, 0)] << c.name.section(QLatin1Char(' '), 1);
        } else {
            // Only one-word names are offered as the first word (%5).
            names << c.name;
        }
        // Commands whose declaration names a file get file-name completion once the command is
        // found (%6).
        if (!c.file.isEmpty())
            fileCommands << pattern;
        QStringList own;
        for (const OptionDeclaration &o : c.options) {
            own << dashed(o);
            if (const QString line = valueCompletion(o); !line.isEmpty())
                values += QStringLiteral("            \"%1:%2\") %3 ;;\n")
                              .arg(c.name, dashed(o), line);
        }
        // One arm per command that sets own to its option names, e.g. "\"import\") own=\"--format
        // --replace\" ;;"; commands with no options get an empty own.
        options += QStringLiteral("            %1) own=\"%2\" ;;\n")
                       .arg(pattern, own.join(QLatin1Char(' ')));
    }
    // For each parent word, an arm that offers its second words once that parent is the command
    // (%8); these arms come before the file arm in the final case.
    QString subs;
    for (const auto &[parent, words] : subWords)
        subs += QStringLiteral("        %1) _tarn_promo_words \"%2\" ;;\n")
                    .arg(parent, words.join(QLatin1Char(' ')));

    // The eight-argument arg replaces every placeholder in one pass, so a "%" inside a name or
    // choice is not read as a placeholder. When there are no two-word commands, %7 becomes "\"\"",
    // a pattern that only matches an empty string and so never matches "$command $word", which
    // always has a blank.
    return QStringLiteral(
        "# bash completion of tarn-promo (made by \"tarn-promo --completion bash\")\n"
        "\n"
        "_tarn_promo_words()\n"
        "{\n"
        "    mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$cur\")\n"
        "}\n"
        "\n"
        "_tarn_promo_files()\n"
        "{\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
        "}\n"
        "\n"
        "_tarn_promo_folders()\n"
        "{\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n"
        "}\n"
        "\n"
        "_tarn_promo()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
        "    local command='' pending='' left=0 i word own\n"
        "    COMPREPLY=()\n"
        "    # The command, and the option whose values are being typed. \"--name=value\"\n"
        "    # comes as \"--name\" \"=\" \"value\".\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        word=${COMP_WORDS[i]}\n"
        "        if ((left > 0)); then\n"
        "            [[ $word == = ]] || left=$((left - 1))\n"
        "            continue\n"
        "        fi\n"
        "        case $word in\n"
        "%1"
        "            -*) ;;\n"
        "            *)\n"
        "                if [[ -z $command ]]; then\n"
        "                    command=$word\n"
        "                else\n"
        "                    case \"$command $word\" in\n"
        "                        %7) command=\"$command $word\" ;;\n"
        "                    esac\n"
        "                fi ;;\n"
        "        esac\n"
        "    done\n"
        "    [[ $cur == = ]] && cur=''\n"
        "\n"
        "    if ((left > 0)); then\n"
        "        case $command:$pending in\n"
        "%2"
        "        esac\n"
        "        return 0\n"
        "    fi\n"
        "    if [[ $cur == -* ]]; then\n"
        "        case $command in\n"
        "%3"
        "            *) own='' ;;\n"
        "        esac\n"
        "        _tarn_promo_words \"$own %4\"\n"
        "        return 0\n"
        "    fi\n"
        "    if [[ -z $command ]]; then\n"
        "        _tarn_promo_words \"%5\"\n"
        "        return 0\n"
        "    fi\n"
        "    case $command in\n"
        "%8"
        "        %6) _tarn_promo_files ;;\n"
        "    esac\n"
        "    return 0\n"
        "}\n"
        "\n"
        "complete -F _tarn_promo tarn-promo\n")
        .arg(skip, values, options, globals.join(QLatin1Char(' ')), names.join(QLatin1Char(' ')),
            fileCommands.join(QLatin1Char('|')),
            subCommands.isEmpty() ? QStringLiteral("\"\"") : subCommands.join(QLatin1Char('|')),
            subs);
}
