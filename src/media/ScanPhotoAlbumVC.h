#pragma once

#include "common/BaseViewController.h"
#include "media/PhotoAssetModel.h"
#include "platform/editor/PhotoEditorViewController.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class ScanPicArrayCell;
namespace platform {
class PagingScrollView;
}

// The album's records one per page, full width, with the page title "n/count", "分享" in the
// navigation bar and "删除" / "编辑" in a dark bottom bar. A single tap hides and shows the
// bars; a double tap zooms the page. The page shown is always the page acted on.
class ScanPhotoAlbumVC : public BaseViewController {
  Q_OBJECT
public:
  static inline const QString kAlbumTitle = QStringLiteral("Kelvor");
  // Watermark picture and scale for a photo's EXIF orientation on a screen mode (pixels).
  struct Watermark {
    QString mark;
    int scale = 1;
  };
  static Watermark watermarkFor(int exifOrientation, const QSize& screenMode);
  // The Weibo request's user information.
  static QVariantMap weiboUserInfo();

  explicit ScanPhotoAlbumVC(QObject* parent = nullptr);

  void setScanArray(const QList<PhotoAssetModel>& list) { m_scanArray = list; }
  const QList<PhotoAssetModel>& scanArray() const { return m_scanArray; }
  void setCurrentPage(int page) { m_currentPage = page; }
  int currentPage() const { return m_currentPage; }
  bool isFullScreenPic() const { return m_isFullScreenPic; }

  void reloadPhotoeData();
  void reloadAllAssetsAfterBrenkEdit(int page);
  void didScrollToPage(int page);
  // The pager came to rest (after a drag, a flick, the wheel, a key or a programmatic scroll).
  void scrollViewDidEndScrolling();
  // Moves the pager to offset x and lets it come to rest there.
  void setContentOffset(int x);
  int contentOffset() const;
  void singleTapHandle();
  void leftButtonHandle(QObject* sender) override;

  // Share, edit, delete.
  void sharePhotoClick();
  void actionSheet(int code);
  void getComposedImageWithSuccess(std::function<void(const QImage& composed, const QImage& thumb)> success);
  void sharePictureToWeiBo(const QImage& image);
  void editPhotoClick();
  void deletePhotoClick();
  // Deletes the page shown, without asking (the confirmation's answer).
  void deleteCurrentPhoto();

  QScrollArea* collectionView();
  QLabel* numberLabel();
  QPushButton* shareButton();
  QWidget* bottomView();
  QPushButton* editButton();
  QPushButton* deleButton();
  ScanPicArrayCell* cellForPage(int page) const { return m_cells.value(page); }
  platform::PhotoEditorViewController* editor() const { return m_editor; }

signals:
  void feedBackAssetsArrayAfterOperate(const QList<PhotoAssetModel>& list);
  // The list has been rebuilt from the album and shown (for tests).
  void rebuilt();
  // A deletion's answer has been handled (for tests).
  void deletionDone(bool success);

protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  int pageWidth() const;
  void layoutPages();
  void setTitleForPage();
  const PhotoAssetModel* currentRecord() const;
  // A page still settling comes to rest first, so an action takes the page the user sees.
  void finishSettling();
  void editorFinished(const QByteArray& jpeg);

  QList<PhotoAssetModel> m_scanArray;
  int m_currentPage = 0;
  bool m_isFullScreenPic = false;
  QPointer<platform::PagingScrollView> m_collectionView;
  QPointer<QWidget> m_pages;
  QPointer<QLabel> m_numberLabel;
  QPointer<QPushButton> m_shareButton;
  QPointer<QWidget> m_bottomView;
  QPointer<QPushButton> m_editButton;
  QPointer<QPushButton> m_deleButton;
  QPointer<platform::PhotoEditorViewController> m_editor;
  QHash<int, ScanPicArrayCell*> m_cells;
  QList<ScanPicArrayCell*> m_freeCells;
  bool m_popped = false;
};
