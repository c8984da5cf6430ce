#pragma once

#include <QString>

// The bash completion of tarn-promo, made from its CommandTable: the command names, the
// options of the command typed, the choices of an option (--format, --layout), file
// names for files and folder names for --site-dir. Installed as
// /usr/share/bash-completion/completions/tarn-promo; "tarn-promo --completion bash"
// prints it.
class BashCompletion
{
public:
    static QString script();
};
