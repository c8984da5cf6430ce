#pragma once

class TestDatabase;

// Bills of a spring for the calendar's, the timeline's and the prices' tests, written
// into db (the latest schema):
//
// Products (store / member price): 1001 烏龍茶 (barcode 4710001, second code S1001)
// 100 / 95; 1002 綠茶 50 / 45; 1003 紅茶 30 / 0 (no member price); 1004 麥茶 20 / 18;
// 1009 奶茶 60 / 55, never promoted.
// Bills (period; items):
//   C1 2031/03/01..03/31: 1001 at 80 / 75, cost 50, a pack of six (4710001-6 at
//      450 / 440), buy-3 at 200 / 190; 1002 at 40; 1003 at 25; 1004 at 15 with its own
//      dates 2031/03/01..03/05;
//   C2 2031/03/31..04/15 (touches C1's last day): 1001 at 85, no member price;
//   C3 2031/03/10..03/20 (inside C1): 1002 at 42; 1003 stopped; 1004 at 16;
//   C4 2031/04/16..04/30: no items;
//   C5 2031/03/01..03/31 of kind "A": 1001 at 10;
//   C6 2031/02/01..02/28 (ends the day before C1 starts): 1001 at 70.
// C1 shares 1001 with C2 (on 03/31) and 1002 with C3; 1003 is stopped in C3 and 1004's
// own dates in C1 end before C3 starts: neither is shared.
namespace CalendarFixture {

void load(TestDatabase &db);

} // namespace CalendarFixture
