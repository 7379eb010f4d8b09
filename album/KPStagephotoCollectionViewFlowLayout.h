#pragma once
// The layout of the album page's stills strip: the strips' spacing with 93 x 93
// squares. Owned by its strip; main thread.

#include "common/KPCollectionViewFlowLayout.h"

class KPStagephotoCollectionViewFlowLayout : public KPCollectionViewFlowLayout {
    Q_OBJECT
public:
    explicit KPStagephotoCollectionViewFlowLayout(QObject* parent = nullptr);
};
