#pragma once
// What the cells of a strip ask of the page that shows them, so that a strip and its
// cells need not know which page that is (the home page's controller is one). Lives
// as long as its page; main thread.

#include <QObject>

struct KPAlbumModel;

class KPStripController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A film's poster in a strip was tapped.
    virtual void tapCommonCollectionViewCellActionWithAlumModel(const KPAlbumModel& album) = 0;
};
