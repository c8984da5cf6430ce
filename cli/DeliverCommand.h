#pragma once

#include "cli/Command.h"

// tarn-promo deliver [--store CODE ...] [--jobs N] [--password-file FILE]
// [--format text|json]: every store with something due (deliverChain), one line per store
// and bill: done, already, pending (with the reason), removed. The delivery persons'
// password from TARN_DELIVERY_PASSWORD, --password-file or the terminal (DeliveryPassword).
// Exit 0 everything delivered, 1 something pending, 2 usage, 3 head office unreachable.
class DeliverCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
