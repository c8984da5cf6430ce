#pragma once

#include "cli/Command.h"

// tarn-promo store: head office's stores (ChainStores).
//   store add CODE --name TEXT --database HOST:PATH --delivery-user NAME [--group G ...]
//   store list [--format text|json]
//   store group CODE NAME ...
//   store remove CODE
// Exit 0 done, 2 a value refused (nothing written), 3 the database refused.
class StoreCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
