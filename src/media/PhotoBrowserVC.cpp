/*
 * Shows the app's album as a grid of day sections, newest day first, inside a scroll area that
 * only ever holds the widgets near the viewport. A load asks the photo library for the album's
 * assets, turns them into records, groups them through sortPhotoArrayToDifferentSections and calls
 * reloadData. reloadData recomputes the section tops and starts and hands every widget back to the
 * free pools; layoutVisible, which also runs on each scroll, then places headers and cells for
 * what lies in view. m_origin, m_sections and m_sectionsName must change together, followed by
 * reloadData, because cells, taps and the layout arrays all index into them. Photo taps open the
 * pager and video taps the movie player; batch mode shows the check buttons and a bottom bar.
 */
#include "media/PhotoBrowserVC.h"

#include "app/AppConfig.h"
#include "common/Helpers.h"
#include "media/PhotoAssetsHeaderView.h"
#include "media/PhotoAssetsViewCell.h"
#include "media/ScanPhotoAlbumVC.h"
#include "platform/foundation/Log.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/DragScroll.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <vector>
#include <cmath>

using namespace platform;

// Builds no widgets: the grid, the refresh header and the bars are made in viewDidLoad or on first
// use.
PhotoBrowserVC::PhotoBrowserVC(QObject* parent) : BaseViewController(parent) {}

// --- Sections -------------------------------------------------------------------------------

void PhotoBrowserVC::sortPhotoArrayToDifferentSections(const QList<PhotoAssetModel>& albumOrder,
                                                       QStringList* sectionsName,
                                                       QList<QList<PhotoAssetModel>>* allSections,
                                                       QList<PhotoAssetModel>* flat) {
  // One pass over the reversed album and one sort of the day texts; a stable sort by day keeps
  // the reversed album's order within each day.
  const int n = int(albumOrder.size());
  // The day texts are read once here so that the sort's comparisons do not go through the records.
  std::vector<QString> days(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) days[size_t(i)] = albumOrder[i].photoDateString();
  std::vector<int> order(static_cast<size_t>(n));
  // The album read backwards: for three records, order starts as {2, 1, 0}.
  for (int i = 0; i < n; ++i) order[size_t(i)] = n - 1 - i;
  // Plain text comparison is date order because every text has the same fixed "yyyy/MM/dd" width;
  // a record without a date has an empty text and sorts after every dated one.
  const auto newerDay = [&](int a, int b) { return days[size_t(a)] > days[size_t(b)]; };
  // An album filled by this app is already in date order: one pass tells.
  if (!std::is_sorted(order.begin(), order.end(), newerDay)) std::stable_sort(order.begin(), order.end(), newerDay);
  sectionsName->clear();
  allSections->clear();
  flat->clear();
  flat->reserve(order.size());
  // After the sort equal days are adjacent, so a new section starts only when the text changes.
  // Example: album [p0 on day B, p1 on day A, p2 on day A], A newer: order {2, 1, 0} is already
  // sorted, giving sections A: [p2, p1] and B: [p0].
  for (int i : order) {
    const PhotoAssetModel& m = albumOrder[i];
    const QString& dayText = days[size_t(i)];
    if (sectionsName->isEmpty() || sectionsName->last() != dayText) {
      sectionsName->append(dayText);
      allSections->append(QList<PhotoAssetModel>());
    }
    allSections->last().append(m);
    flat->append(m);
  }
}

// The record's position in the flat list: the sizes of all earlier sections plus the row. With
// sections of 3 and 5 records, (1, 2) gives 3 + 2 = 5; anything out of range gives -1. It reads
// m_sections directly, so it holds even before a layout.
int PhotoBrowserVC::flatIndex(int section, int row) const {
  if (section < 0 || section >= m_sections.size() || row < 0 || row >= m_sections[section].size()) return -1;
  int index = row;
  for (int s = 0; s < section; ++s) index += int(m_sections[s].size());
  return index;
}

// --- Screen ---------------------------------------------------------------------------------

void PhotoBrowserVC::viewDidLoad() {
  // The grid must exist before the refresh header, which attaches to it; the bottom bar is made
  // here but stays hidden until batch mode.
  BaseViewController::viewDidLoad();
  navigationItem()->setRightBarButtonItem(BarButtonItem::withView(cameraButton()));
  modifyTitleImage();
  PhotoCollectionView();
  m_refresh = new RefreshHeader(m_grid);
  connect(m_refresh, &RefreshHeader::refreshRequested, this, [this] {
    if (m_tipLabel) m_tipLabel->hide();  // the label stays until the screen goes
    reloadGroupAssets();
  });
  bottomBar();
}

void PhotoBrowserVC::modifyTitleImage() { setTitleImage(Helpers::titlePictureForCurrentDevice()); }

QPushButton* PhotoBrowserVC::cameraButton() {
  if (!m_cameraButton) {
    auto* b = new QPushButton;
    b->setObjectName("cameraButton");
    b->setFixedSize(26, 26);
    b->setFlat(true);
    b->setIcon(QIcon(Image::named("album_camera")));
    b->setIconSize(QSize(26, 26));
    connect(b, &QPushButton::clicked, this, [this] { cameraAction(); });
    m_cameraButton = b;
  }
  return m_cameraButton;
}

// Made once, 44 px down from the view's top; eventFilter applies the same geometry on every
// resize.
QScrollArea* PhotoBrowserVC::PhotoCollectionView() {
  if (!m_grid) {
    auto* grid = new QScrollArea(view());
    grid->setObjectName("PhotoCollectionView");
    grid->setGeometry(0, 44, view()->width(), view()->height() - 44);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setStyleSheet("QScrollArea, #gridContent { background: transparent; }");
    // The content's size is not the viewport's: reloadData sets it to the computed height of all
    // sections.
    grid->setWidgetResizable(false);
    auto* content = new QWidget;
    content->setObjectName("gridContent");
    grid->setWidget(content);
    grid->viewport()->setAutoFillBackground(false);
    DragScroll::enable(grid);
    content->resize(grid->viewport()->width(), 0);
    // Each scroll places the widgets for the new window and hands back the ones that left it.
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutVisible(); });
    // Watching the view's resizes keeps the grid's size, and with it the item side, right.
    view()->installEventFilter(this);
    m_grid = grid;
    m_content = content;
  }
  return m_grid;
}

bool PhotoBrowserVC::eventFilter(QObject* watched, QEvent* event) {
  // A new width changes the item side and so every position: the whole layout is redone.
  if (watched == view() && event->type() == QEvent::Resize && m_grid) {
    m_grid->setGeometry(0, 44, view()->width(), view()->height() - 44);
    reloadData();
  }
  return BaseViewController::eventFilter(watched, event);
}

void PhotoBrowserVC::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  const QString serial = AppConfig::shareInstance().getCurrentDeviceSerialNum();
  // The tip is shown only while the current device's serial maps to the mirror product.
  if (!serial.isEmpty() && Helpers::analyzedSerailReturnProduct(serial) == product::kMirror) tipLabel();
  // Every appearance reads the album again, which refills the grid after the pager cleared it.
  reloadGroupAssets();
}

void PhotoBrowserVC::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // The tip is deleted, not hidden, and comes back on the next appearance if the device still
  // qualifies.
  if (m_tipLabel) m_tipLabel->deleteLater();
  m_tipLabel = nullptr;
}

QLabel* PhotoBrowserVC::tipLabel() {
  if (!m_tipLabel) {
    auto* label = new QLabel(kHintText, view());
    label->setObjectName("tipLabel");
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: white; font-size: 14px; background: rgba(0, 0, 0, 153);");
    // It sits over the top 24 px of the grid, raised so the cells do not cover it.
    label->setGeometry(0, 44, view()->width(), 24);
    label->show();
    label->raise();
    m_tipLabel = label;
  }
  return m_tipLabel;
}

void PhotoBrowserVC::leftButtonHandle(QObject*) {
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The camera button goes back by popping this screen, the same as the left button.
void PhotoBrowserVC::cameraAction() { leftButtonHandle(nullptr); }

// --- Loading --------------------------------------------------------------------------------

void PhotoBrowserVC::clearLists() {
  m_origin.clear();
  m_sectionsName.clear();
  m_sections.clear();
  // The grid forgets the old records at once, so nothing can reach into the emptied lists.
  reloadData();
}

void PhotoBrowserVC::reloadGroupAssets() {
  // The grid keeps showing what it shows, where it was scrolled, until the album answers; a tap
  // meanwhile finds the emptied lists and does nothing.
  m_origin.clear();
  m_sectionsName.clear();
  m_sections.clear();
  loadGroupAssets();
}

void PhotoBrowserVC::loadGroupAssets() {
  // Only the latest load is shown: an earlier one that answers late is dropped, so the lists
  // hold each asset once.
  const quint64 generation = ++m_loadGeneration;
  PhotoLibrary& library = PhotoLibrary::instance();
  library.enumerateAssets(
      kAlbumTitle,
      [this, generation](const PhotoAlbum&, const QList<PhotoAsset>& assets) {
        // Both callbacks compare against the latest generation, so only the newest request's
        // answer touches the lists.
        if (generation != m_loadGeneration) return;
        QList<PhotoAssetModel> read;
        read.reserve(assets.size());
        for (const PhotoAsset& a : assets) {
          read.append(PhotoAssetModel(a));
          // Every load starts with the check buttons off, whatever batch mode showed before.
          read.last().setIsShowCheckBtn(false);
        }
        // An empty album empties the grid and shows the empty-album text in its place.
        if (read.isEmpty()) {
          m_origin.clear();
          m_sectionsName.clear();
          m_sections.clear();
          reloadData();
          showMessage(kEmptyText);
        } else {
          // The new lists replace the old ones whole, and the message is hidden before the grid is
          // redrawn.
          sortPhotoArrayToDifferentSections(read, &m_sectionsName, &m_sections, &m_origin);
          showMessage(QString());
          reloadData();
        }
        if (m_refresh) m_refresh->endRefreshing();
        // Sent after every answer that is shown, empty and failed ones included.
        emit assetsShown();
      },
      [this, generation](const QString& error) {
        if (generation != m_loadGeneration) return;
        // A refusal of access is told apart from other failures only by this text inside the
        // error.
        const QString text = error.contains("Global denied access")
                                 ? QStringLiteral("无法访问相册.请在'设置->定位服务'设置为打开状态.")
                                 : QStringLiteral("相册访问失败.");
        qCInfo(lcMedia).noquote() << text;
        // The user learns why the grid stays empty, and the spinner stops.
        showMessage(text);
        if (m_refresh) m_refresh->endRefreshing();
        emit assetsShown();
      },
      this);
  // This runs straight after the request is issued.
  if (PhotoLibrary::authorizationStatus() == PhotoLibrary::AuthorizationStatus::Authorized &&
      !library.albumExists(kAlbumTitle)) {
    // No album, no answer: nothing to show, but the spinner must not turn for ever.
    if (m_refresh) m_refresh->endRefreshing();
  }
}

void PhotoBrowserVC::showMessage(const QString& text) {
  // An empty text only hides the label; it does not delete it.
  if (text.isEmpty()) {
    if (m_messageLabel) m_messageLabel->hide();
    return;
  }
  if (!m_messageLabel) {
    // A child of the viewport, not of the content, so it stays in place while the grid scrolls
    // beneath it.
    auto* label = new QLabel(PhotoCollectionView()->viewport());
    label->setObjectName("messageLabel");
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet("color: white; font-size: 16px; background: transparent;");
    m_messageLabel = label;
  }
  // Clear of the screen's edges, as many lines high as the text needs.
  constexpr int kMargin = 20;
  const int width = view()->width() - 2 * kMargin;
  m_messageLabel->setText(text);
  m_messageLabel->ensurePolished();  // the style sheet's font decides the lines
  // With a 375 px view the label is 335 px wide and at least 24 px tall, 48 px below the
  // viewport's top.
  m_messageLabel->setGeometry(kMargin, 48, width, std::max(24, m_messageLabel->heightForWidth(width)));
  m_messageLabel->show();
  m_messageLabel->raise();
}

// The pager's list is not used: the grid is simply emptied, to be refilled by the next load.
void PhotoBrowserVC::feedBackAssetsArrayAfterOperate(const QList<PhotoAssetModel>&) { clearLists(); }

// --- Grid -----------------------------------------------------------------------------------

double PhotoBrowserVC::itemSide() const { return m_grid ? (m_grid->width() - 20) / 4.0 : 0; }

// Each section is a 50 px header, kInset above and below its items, and ceil(n / 4) rows of
// squares with kSpacing between rows. With a 375 px grid the side is (375 − 20) / 4 = 88.75, and
// six records take two rows.
void PhotoBrowserVC::computeLayout() {
  const double side = itemSide();
  m_sectionTop.clear();
  m_sectionStart.clear();
  double y = 0;
  int start = 0;
  for (const auto& section : m_sections) {
    // Tops are rounded per section, the total height is rounded up, and m_sectionStart keeps the
    // running count of records before each section.
    m_sectionTop.append(int(std::lround(y)));
    m_sectionStart.append(start);
    const int rows = int((section.size() + 3) / 4);
    y += PhotoAssetsHeaderView::returnHeaderHeight() + 2 * kInset + rows * side + std::max(0, rows - 1) * kSpacing;
    start += int(section.size());
  }
  m_contentHeight = int(std::ceil(y));
}

void PhotoBrowserVC::reloadData() {
  if (!m_grid) return;
  computeLayout();
  // The content is never zero tall.
  m_content->resize(m_grid->viewport()->width(), std::max(m_contentHeight, 1));
  // A hidden grid gets its resize later; the range must hold the content now.
  m_grid->verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - m_grid->viewport()->height()));
  // Every cell is given its record again.
  for (auto it = m_visibleCells.begin(); it != m_visibleCells.end(); ++it) {
    it.value()->hide();
    m_freeCells.append(it.value());
  }
  m_visibleCells.clear();
  for (auto it = m_visibleHeaders.begin(); it != m_visibleHeaders.end(); ++it) {
    it.value()->hide();
    m_freeHeaders.append(it.value());
  }
  m_visibleHeaders.clear();
  layoutVisible();
}

void PhotoBrowserVC::layoutVisible() {
  if (!m_grid || m_sections.isEmpty()) return;
  const double side = itemSide();
  // The window in content coordinates runs from the scroll value down one viewport height.
  const int top = m_grid->verticalScrollBar()->value();
  const int bottom = top + m_grid->viewport()->height();
  QSet<int> wantedCells, wantedHeaders;
  struct Place {
    int section, row;
    QRect rect;
  };
  QList<Place> cellPlaces, headerPlaces;
  for (int s = 0; s < m_sections.size(); ++s) {
    const int sTop = m_sectionTop[s];
    const int sBottom = s + 1 < m_sectionTop.size() ? m_sectionTop[s + 1] : m_contentHeight;
    // A section that only touches the window's edge still counts as visible.
    if (sBottom < top || sTop > bottom) continue;
    const int headerH = int(PhotoAssetsHeaderView::returnHeaderHeight());
    // A header is placed while any part of it is in the window.
    if (sTop + headerH >= top) headerPlaces.append({s, -1, QRect(0, sTop, m_content->width(), headerH)});
    const double itemsTop = sTop + headerH + kInset;
    const int n = int(m_sections[s].size());
    for (int row = 0; row < n; ++row) {
      const int line = row / 4, col = row % 4;
      const double y = itemsTop + line * (side + kSpacing);
      if (y + side < top || y > bottom) continue;
      const double x = kInset + col * (side + kSpacing);
      // x and y are rounded, while width and height are cut down to whole pixels.
      cellPlaces.append({s, row, QRect(int(std::lround(x)), int(std::lround(y)), int(side), int(side))});
    }
  }
  // Cells are keyed by flat index and headers by section, so the same record keeps the same widget
  // for as long as it stays in view.
  for (const Place& p : cellPlaces) wantedCells.insert(m_sectionStart[p.section] + p.row);
  for (const Place& p : headerPlaces) wantedHeaders.insert(p.section);
  // Widgets that left the window are hidden and kept for reuse, not deleted.
  for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
    if (wantedCells.contains(it.key())) { ++it; continue; }
    it.value()->hide();
    m_freeCells.append(it.value());
    it = m_visibleCells.erase(it);
  }
  for (auto it = m_visibleHeaders.begin(); it != m_visibleHeaders.end();) {
    if (wantedHeaders.contains(it.key())) { ++it; continue; }
    it.value()->hide();
    m_freeHeaders.append(it.value());
    it = m_visibleHeaders.erase(it);
  }
  for (const Place& p : headerPlaces) {
    if (m_visibleHeaders.contains(p.section)) continue;
    // A new header is made only when the pool is empty.
    PhotoAssetsHeaderView* h = m_freeHeaders.isEmpty() ? new PhotoAssetsHeaderView(m_content) : m_freeHeaders.takeLast();
    h->setGeometry(p.rect);
    h->setPhotoDateString(m_sectionsName[p.section]);
    h->show();
    m_visibleHeaders.insert(p.section, h);
  }
  for (const Place& p : cellPlaces) {
    const int index = m_sectionStart[p.section] + p.row;
    if (m_visibleCells.contains(index)) continue;
    PhotoAssetsViewCell* c = nullptr;
    if (m_freeCells.isEmpty()) {
      c = new PhotoAssetsViewCell(m_content);
      // The tap handler and the signals are wired only once, when a cell is made; a reused cell
      // reports the section and row set on it below.
      c->onTap = [this](int section, int row) { collectionViewDidSelectItem(section, row); };
      connect(c, &PhotoAssetsViewCell::didSelectItemAssetsViewCell, this,
              &PhotoBrowserVC::didSelectItemAssetsViewCell);
      connect(c, &PhotoAssetsViewCell::didDeselectItemAssetsViewCell, this,
              &PhotoBrowserVC::didDeselectItemAssetsViewCell);
    } else {
      c = m_freeCells.takeLast();
    }
    // Geometry before the model, so the thumbnail request asks for the cell's real size.
    c->setGeometry(p.rect);
    c->indexSection = p.section;
    c->indexRow = p.row;
    c->setAssetModel(m_sections[p.section][p.row]);
    c->show();
    m_visibleCells.insert(index, c);
  }
}

QList<PhotoAssetsViewCell*> PhotoBrowserVC::visibleCells() const { return m_visibleCells.values(); }

// Null for an index out of range and for a record whose cell is not in view.
PhotoAssetsViewCell* PhotoBrowserVC::cellAt(int section, int row) const {
  const int index = flatIndex(section, row);
  return index < 0 ? nullptr : m_visibleCells.value(index);
}

PhotoAssetsHeaderView* PhotoBrowserVC::headerAt(int section) const { return m_visibleHeaders.value(section); }

// --- Taps -----------------------------------------------------------------------------------

void PhotoBrowserVC::collectionViewDidSelectItem(int section, int row) {
  // While the album reloads the lists are empty; a tap that was under way finds nothing.
  const int index = flatIndex(section, row);
  // The index is checked against the flat list, which is what gets opened or played.
  if (index < 0 || index >= m_origin.size()) return;
  const PhotoAssetModel& record = m_origin[index];
  if (record.isVideoType())
    playVideoWithURL(record.photoAssetURL());
  else
    browerPhotoes(m_origin, index);
}

void PhotoBrowserVC::browerPhotoes(const QList<PhotoAssetModel>& list, int index) {
  auto* pager = new ScanPhotoAlbumVC;
  // The pager gets the whole flat list and the tapped position in it, so paging runs across day
  // sections.
  pager->setCurrentPage(index);
  connect(pager, &ScanPhotoAlbumVC::feedBackAssetsArrayAfterOperate, this,
          [this](const QList<PhotoAssetModel>& l) { feedBackAssetsArrayAfterOperate(l); });
  pager->setScanArray(list);
  if (NavigationController* nav = navigationController()) nav->pushViewController(pager, true);
}

void PhotoBrowserVC::playVideoWithURL(const QString& assetUrl) {
  const auto asset = PhotoLibrary::instance().assetForUrl(assetUrl);
  if (!asset) {
    qCInfo(lcMedia) << "no video at" << assetUrl;
    return;
  }
  // The player is a child of this screen; m_moviePlayer holds the latest one.
  auto* player = new MoviePlayerViewController(QUrl::fromLocalFile(asset->filePath()), this);
  m_moviePlayer = player;
  player->prepareToPlay();
  player->play();
  presentViewController(player, true);
}

// --- Batch select ---------------------------------------------------------------------------

QPushButton* PhotoBrowserVC::choseBatchBtn() {
  if (!m_choseBatchBtn) {
    auto* b = new QPushButton(view());
    // It is never placed in the shown code, so it stays invisible.
    b->hide();  // owned by the screen, placed nowhere
    b->setObjectName("choseBatchBtn");
    b->setFixedSize(26, 26);
    b->setFlat(true);
    b->setIcon(QIcon(Image::named("album_edit")));
    b->setIconSize(QSize(26, 26));
    connect(b, &QPushButton::clicked, this, [this] { choseBatchAction(); });
    m_choseBatchBtn = b;
  }
  return m_choseBatchBtn;
}

QWidget* PhotoBrowserVC::bottomBar() {
  if (!m_bottomBar) {
    auto* bar = new QWidget(view());
    bar->setObjectName("bottomBar");
    bar->setAttribute(Qt::WA_StyledBackground);
    // Light grey and translucent; the title is dark so that it reads on it.
    bar->setStyleSheet("#bottomBar { background: rgba(211, 211, 211, 230); }");
    // The bar is sized from the view's size when it is first made, at the bottom, kBottomBarHeight
    // tall.
    bar->setGeometry(0, view()->height() - kBottomBarHeight, view()->width(), kBottomBarHeight);
    bar->hide();
    m_bottomBar = bar;
    auto* share = new QPushButton(QStringLiteral("分享"), bar);
    share->setObjectName("shareBatchBtn");
    share->setGeometry(10, 0, 44, 44);
    share->setStyleSheet("QPushButton { color: rgb(51, 51, 51); background: transparent; border: none;"
                         " font-size: 16px; }");
    connect(share, &QPushButton::clicked, this, [this] { shareBatchAction(); });
    m_shareBatchBtn = share;
  }
  return m_bottomBar;
}

QPushButton* PhotoBrowserVC::shareBatchBtn() {
  // Building the bar is what makes the share button.
  bottomBar();
  return m_shareBatchBtn;
}

void PhotoBrowserVC::choseBatchAction() {
  // The flag is read before it flips: while it is true this shows the bar and the check buttons,
  // and the next call hides both.
  bottomBar()->setHidden(!m_isHideBottomBar);
  bottomBar()->raise();
  showAllPhotosCheckButtonWithStatus(m_isHideBottomBar);
  // The marks are set before the redraw so that every placed cell picks up the new check-button
  // state.
  reloadData();
  m_isHideBottomBar = !m_isHideBottomBar;
}

// Sharing only writes a log line.
void PhotoBrowserVC::shareBatchAction() { qCInfo(lcMedia).noquote() << QStringLiteral("分享"); }

void PhotoBrowserVC::showAllPhotosCheckButtonWithStatus(bool status) {
  // The flat list and the sections hold copies of the same records: both change.
  const auto mark = [status](PhotoAssetModel& m) {
    m.setIsShowCheckBtn(status);
    // Switching batch mode in either direction also clears every selection.
    m.setIsSelectPhoto(false);
  };
  // Writing through a record detaches its shared body, so a change made in one list would not show
  // in the other.
  for (auto& section : m_sections) std::for_each(section.begin(), section.end(), mark);
  std::for_each(m_origin.begin(), m_origin.end(), mark);
}

void PhotoBrowserVC::didSelectItemAssetsViewCell(PhotoAssetsViewCell* cell) {
  // Selection taps are only logged; nothing records which photos are chosen.
  qCInfo(lcMedia, "didSelect:section-->%d,row-->%d", cell->indexSection, cell->indexRow);
}

void PhotoBrowserVC::didDeselectItemAssetsViewCell(PhotoAssetsViewCell* cell) {
  qCInfo(lcMedia, "didDeselect:section-->%d,row-->%d", cell->indexSection, cell->indexRow);
}
