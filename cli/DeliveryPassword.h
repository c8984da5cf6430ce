#pragma once

#include <QString>

// The password of the stores' delivery persons for deliver and stores: the environment's
// TARN_DELIVERY_PASSWORD, else the first line of the file named by --password-file (a
// file anyone but its owner may read or write is refused), else asked on the terminal
// without echo. Never an option's value, never stored. Empty, with *why set, when there is
// none or the file is refused.
QString deliveryPassword(const QString &passwordFile, QString *why);
