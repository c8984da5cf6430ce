#pragma once

#include <QString>

// A sum of money (a price, a cost) as the tool shows and prints it: its shortest text
// ("199", "19.5"). The one name every screen, tag and list uses for it.
QString moneyText(double value);
