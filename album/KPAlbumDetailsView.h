#pragma once
// The body of the album page: one tall view on a dark translucent panel that stacks
// the page's sections, top to bottom: title, editor recommendations, introduction,
// episodes, stills, series, related albums, related stars, comments (8 after the
// title, 10 between the others, 75 of empty space below the last). The page's logic
// object feeds it one record at a time as replies arrive; a section without content
// is 0 high and takes no room. A tap on the body (not on a poster) asks the logic
// object to toggle the scroll view. Owned by the album scroll view; main thread.

#include "album/KPAlbumCommonView.h"
#include "album/KPAlbumDetailsTitleView.h"
#include "album/KPEpisodeView.h"

#include "platform/ui/gestures/GestureRecognizer.h"
#include "platform/ui/views/View.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

struct KPAlbumModel;
struct KPAlbumRecommendModel;
struct KPFreeListModel;
struct KPSeriesModel;
struct KPStagephotoListModel;
struct KPVideoListModel;
class KPAlbumCollectionView;
class KPAlbumCommentView;
class KPAlbumDetailsIntroView;
class KPEditorRecommendsView;
class KPStagephotoCollectionView;

// What the body needs of the page's logic object: it is the delegate of the title
// view, the episode section and the strips, and the target of the body's tap.
class KPAlbumDetailsControll : public KPAlbumDetailsTitleViewDelegate,
                               public KPEpisodeViewDelegate,
                               public KPAlbumCommonViewDelegate {
public:
    virtual void changeScrollViewOffset() = 0;
};

class KPAlbumDetailsView : public platform::View, public platform::GestureRecognizerDelegate {
    Q_OBJECT
public:
    // At most this many stills show in the strip; the more button leads to all.
    static constexpr int kMaxStills = 20;

    // The sections are made here, in the order of the stack; the body starts hidden.
    KPAlbumDetailsView(const QRectF& frame, KPAlbumDetailsControll* controll, platform::View* superview = nullptr);

    // Each shows the body, fills the section the record belongs to and re-stacks.
    void configViewWithDataSource(const KPAlbumModel& album);
    void configViewWithDataSource(const KPSeriesModel& series);
    void configViewWithDataSource(const KPAlbumRecommendModel& recommend);
    void configViewWithDataSource(const KPStagephotoListModel& stills);
    // A record held in a QVariant goes to its overload; another kind only re-stacks.
    void configViewWithDataSource(const QVariant& record);

    void updateTVBtnState(const KPFreeListModel& freeList, const KPVideoListModel& videoList);
    void hightLightBtn(qint64 index);
    void updateVideoTime(const QString& runtime);

    // No for a touch on a poster, so that the poster's strip selects it.
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer* recognizer,
                                             const platform::Touch& touch) override;

    [[nodiscard]] KPAlbumDetailsTitleView* titleView() const { return m_titleView; }
    [[nodiscard]] KPEditorRecommendsView* editorView() const { return m_editorView; }
    [[nodiscard]] KPAlbumDetailsIntroView* introView() const { return m_introView; }
    [[nodiscard]] KPEpisodeView* episodeView() const { return m_episodeView; }
    [[nodiscard]] KPAlbumCollectionView* starView() const { return m_starView; }
    [[nodiscard]] KPAlbumCollectionView* seriesView() const { return m_seriesView; }
    [[nodiscard]] KPAlbumCollectionView* recommendView() const { return m_recommendView; }
    [[nodiscard]] KPStagephotoCollectionView* stagephotoView() const { return m_stagephotoView; }
    [[nodiscard]] KPAlbumCommentView* commentView() const { return m_commentView; }
    [[nodiscard]] platform::GestureRecognizer* tapRecognizer() const { return m_tap; }

private:
    void restack();
    void show();

    KPAlbumDetailsControll* m_controll = nullptr;
    KPAlbumDetailsTitleView* m_titleView = nullptr;
    KPEditorRecommendsView* m_editorView = nullptr;
    KPAlbumDetailsIntroView* m_introView = nullptr;
    KPEpisodeView* m_episodeView = nullptr;
    KPAlbumCollectionView* m_starView = nullptr;
    KPAlbumCollectionView* m_seriesView = nullptr;
    KPAlbumCollectionView* m_recommendView = nullptr;
    KPStagephotoCollectionView* m_stagephotoView = nullptr;
    KPAlbumCommentView* m_commentView = nullptr;
    platform::GestureRecognizer* m_tap = nullptr;
};
