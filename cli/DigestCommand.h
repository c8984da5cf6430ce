#pragma once

#include "cli/Command.h"

struct MorningDigest;

// tarn-promo digest: the morning list (MorningDigest) as text, JSON, one HTML page, or a
// MIME message (text and HTML) for "sendmail -t" with its recipients from --to. Exit 0
// nothing pending, 1 pending, 2 usage, 3 no connection.
class DigestCommand : public Command
{
public:
    using Command::Command;
    int run() override;

    // The message of digest for recipients, as "sendmail -t" reads it.
    static QString mail(const MorningDigest &digest, const QStringList &recipients);
};
