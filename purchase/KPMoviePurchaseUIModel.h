#pragma once
// What the album page's purchase bar offers, kept for the coin exchange: the film's
// price in coins and its commodity id, the monthly VIP price text, whether the film
// can only be exchanged, and the film's title and picture. Filled from each answer of
// the store; fields the answer's case does not set stay empty. A value; main thread.

#include <QString>

struct KPMoviePurchaseUIModel final {
    QString coinNum;       // the price in coins, as a decimal number
    QString vipPrice;      // the cheapest monthly VIP price
    QString commodity_id;  // the film offer's id
    QString movieTitle;
    QString posterView;    // address of the film's 320 x 180 picture
    bool isTVOD = false;   // the film can only be exchanged, not watched as a member
    QString aid;           // the film's album

    bool operator==(const KPMoviePurchaseUIModel&) const = default;
};
