#pragma once
// The flow layouts of the horizontal strips: one line of items 7 points apart with
// 3.5 points before and after each section, and the item size of each strip kind.
// Owned by their strip; main thread.

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/CollectionViewFlowLayout.h"

class KPCollectionViewFlowLayout : public platform::CollectionViewFlowLayout {
    Q_OBJECT
public:
    explicit KPCollectionViewFlowLayout(QObject* parent = nullptr);
};

// Album posters of the home strips and the album page: 93 x 150.
class KPCommonCollectionViewFlowLayout : public KPCollectionViewFlowLayout {
    Q_OBJECT
public:
    explicit KPCommonCollectionViewFlowLayout(QObject* parent = nullptr);
};

// Pairs of special-topic pictures: 143 x 170.
class KPSpecialTopicCollectionViewFlowLayout : public KPCollectionViewFlowLayout {
    Q_OBJECT
public:
    explicit KPSpecialTopicCollectionViewFlowLayout(QObject* parent = nullptr);
};

// The my-films shelf: 93 x 150.
class KPMyMoviesCollectionViewFlowLayout : public KPCollectionViewFlowLayout {
    Q_OBJECT
public:
    explicit KPMyMoviesCollectionViewFlowLayout(QObject* parent = nullptr);
};
