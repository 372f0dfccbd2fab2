#pragma once

#include "common/BaseViewController.h"
#include "media/PhotoAssetModel.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/RefreshHeader.h"

#include <QMap>
#include <QList>
#include <QPointer>
#include <QStringList>

class QLabel;
class QPushButton;
class QScrollArea;
class PhotoAssetsViewCell;
class PhotoAssetsHeaderView;
class ScanPhotoAlbumVC;

// The album "Kelvor" as a grid of square thumbnails, one section per day, newest day first
// ("今天" for today). A video plays full screen; a photo opens the pager at that photo. Only the
// cells in sight exist; they are reused as the grid scrolls.
class PhotoBrowserVC : public BaseViewController {
  Q_OBJECT
public:
  static inline const QString kAlbumTitle = QStringLiteral("Kelvor");
  static inline const QString kEmptyText = QStringLiteral("无照片或视频");
  static inline const QString kHintText = QStringLiteral("有新相片，请下拉刷新...");
  static constexpr int kSpacing = 4;
  static constexpr int kInset = 4;
  static constexpr int kBottomBarHeight = 44;

  explicit PhotoBrowserVC(QObject* parent = nullptr);

  // Builds the day sections from the album's assets in the album's order: the album reversed,
  // the days newest first, within a day the later assets first. `flat` becomes the records in
  // display order.
  static void sortPhotoArrayToDifferentSections(const QList<PhotoAssetModel>& albumOrder, QStringList* sectionsName,
                                                QList<QList<PhotoAssetModel>>* allSections,
                                                QList<PhotoAssetModel>* flat);
  // The place of (section, row) in the flat list; -1 when there is no such item.
  int flatIndex(int section, int row) const;

  const QList<PhotoAssetModel>& OriginPhotoAssetArray() const { return m_origin; }
  const QStringList& sectionsName() const { return m_sectionsName; }
  const QList<QList<PhotoAssetModel>>& AllSectionArray() const { return m_sections; }

  void reloadGroupAssets();
  void loadGroupAssets();
  void collectionViewDidSelectItem(int section, int row);
  void browerPhotoes(const QList<PhotoAssetModel>& list, int index);
  void playVideoWithURL(const QString& assetUrl);
  void feedBackAssetsArrayAfterOperate(const QList<PhotoAssetModel>& list);
  void leftButtonHandle(QObject* sender) override;
  void cameraAction();

  QScrollArea* PhotoCollectionView();
  platform::RefreshHeader* refreshHeader() const { return m_refresh; }
  QLabel* tipLabel();
  bool hasTipLabel() const { return !m_tipLabel.isNull(); }
  // The grid's message ("无照片或视频", or why the album cannot be read); null when none.
  QLabel* messageLabel() const { return m_messageLabel; }
  QPushButton* cameraButton();
  platform::MoviePlayerViewController* moviePlayer() const { return m_moviePlayer; }
  // The cells in sight in the grid's order, and the header of a section when it is in sight.
  QList<PhotoAssetsViewCell*> visibleCells() const;
  PhotoAssetsViewCell* cellAt(int section, int row) const;
  PhotoAssetsHeaderView* headerAt(int section) const;
  // Side of a grid square, in points.
  double itemSide() const;
  // Lays the cells in sight out again (after a scroll, a resize or a reload).
  void reloadData();

  // Batch select: a check button on every cell and a share bar at the bottom. The classes carry
  // it, but no control of the screen enters it (the toggle is never placed on screen).
  QPushButton* choseBatchBtn();
  QWidget* bottomBar();
  QPushButton* shareBatchBtn();
  // True while the share bar is hidden (the normal state).
  bool isHideBottomBar() const { return m_isHideBottomBar; }
  // Shows the bar and the check buttons, or hides them again.
  void choseBatchAction();
  void shareBatchAction();
  // Every record's check button shown or hidden, and unchecked.
  void showAllPhotosCheckButtonWithStatus(bool status);
  void didSelectItemAssetsViewCell(PhotoAssetsViewCell* cell);
  void didDeselectItemAssetsViewCell(PhotoAssetsViewCell* cell);

signals:
  // A load has been shown (for tests and benchmarks).
  void assetsShown();

protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void modifyTitleImage();
  void showMessage(const QString& text);
  void clearLists();
  void layoutVisible();
  // Top of each section's header, in content coordinates, and the content's height.
  void computeLayout();

  QList<PhotoAssetModel> m_origin;
  QStringList m_sectionsName;
  QList<QList<PhotoAssetModel>> m_sections;
  QList<int> m_sectionTop;
  QList<int> m_sectionStart;  // flat index of each section's first item
  int m_contentHeight = 0;

  QPointer<QScrollArea> m_grid;
  QPointer<QWidget> m_content;
  QPointer<platform::RefreshHeader> m_refresh;
  QPointer<QLabel> m_tipLabel;
  QPointer<QLabel> m_messageLabel;
  QPointer<QPushButton> m_cameraButton;
  QPointer<platform::MoviePlayerViewController> m_moviePlayer;
  // By flat index, so the cells in sight come in the grid's order.
  QMap<int, PhotoAssetsViewCell*> m_visibleCells;
  QList<PhotoAssetsViewCell*> m_freeCells;
  QMap<int, PhotoAssetsHeaderView*> m_visibleHeaders;
  QList<PhotoAssetsHeaderView*> m_freeHeaders;
  quint64 m_loadGeneration = 0;

  // Batch select.
  QPointer<QPushButton> m_choseBatchBtn;
  QPointer<QWidget> m_bottomBar;
  QPointer<QPushButton> m_shareBatchBtn;
  bool m_isHideBottomBar = true;
};
