/*
 * Shows the assets of the album kAlbumTitle one per page in a horizontal pager, with a
 * "current/total" title and buttons to share, edit and delete the photo shown. The getters build
 * the widgets on first use. reloadPhotoeData resets the pages from m_scanArray, and layoutPages
 * keeps cells only on the pages in view, reusing hidden ones. Coming to rest sets m_currentPage,
 * which currentRecord reads. Edits and deletions rebuild m_scanArray from the library; once the
 * list is empty the screen pops itself and emits the empty list.
 */
#include "media/ScanPhotoAlbumVC.h"

#include "common/Helpers.h"
#include "media/ScanPicArrayCell.h"
#include "platform/editor/PhotoEditorViewController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Scheduler.h"
#include "platform/photos/JpegCodec.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/social/WeChatComponent.h"
#include "platform/social/WeiboShare.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PagingScrollView.h"
#include "platform/ui/ScreenInfo.h"

#include <QBuffer>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {
const QString kTip = QStringLiteral("提示");
const QString kCannotOpen = QStringLiteral("无法打开这张照片");

// A notice with only an OK button, used for every failure this screen reports.
void alert(const QString& message) { AlertController::show(kTip, message, {QStringLiteral("OK")}); }
}  // namespace

ScanPhotoAlbumVC::ScanPhotoAlbumVC(QObject* parent) : BaseViewController(parent) {}

// Picks the mark image and its scale from the photo's orientation value and the screen mode.
// Orientation 6 on 1242x2208 gives share_orbix at 2, orientation 1 on 640x960 or 640x1136 gives
// share_orbix_5s at 2, and anything else, such as orientation 6 on 640x960, gives share_orbix at
// 1.
ScanPhotoAlbumVC::Watermark ScanPhotoAlbumVC::watermarkFor(int exifOrientation, const QSize& mode) {
  const bool small = mode == QSize(640, 960) || mode == QSize(640, 1136);
  if (exifOrientation == 6 && mode == QSize(1242, 2208)) return {"share_orbix", 2};
  if (exifOrientation == 1 && small) return {"share_orbix_5s", 2};
  return {"share_orbix", 1};
}

// The fixed user info attached to every Weibo request sent by sharePictureToWeiBo.
QVariantMap ScanPhotoAlbumVC::weiboUserInfo() {
  return {{"ShareMessageFrom", "ScanPhotoAlbumVC"},
          {"Other_Info_1", 123},
          {"Other_Info_2", QVariantList{"obj1", "obj2"}},
          {"Other_Info_3", QVariantMap{{"key1", "obj1"}, {"key2", "obj2"}}}};
}

// --- Screen ---------------------------------------------------------------------------------

void ScanPhotoAlbumVC::viewDidLoad() {
  BaseViewController::viewDidLoad();
  navigationItem()->setTitleView(numberLabel());
  navigationItem()->setRightBarButtonItem(BarButtonItem::withView(shareButton()));
  bottomView()->raise();
  collectionView();
  // The pager created on the line above is a later child of view() and would cover the bar, so the
  // bar is raised again to stay on top of the pages.
  bottomView()->raise();
  // The filter relays out pager, bar and pages on each resize of the view.
  view()->installEventFilter(this);
  // With an empty m_scanArray this first load already pops the screen.
  reloadPhotoeData();
}

void ScanPhotoAlbumVC::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // The red bar image is set while this screen is shown; viewWillDisappear puts the home image
  // back.
  if (NavigationController* nav = navigationController())
    nav->navigationBar()->setBackgroundImage(stretchableBarImage(Image::named("album_nav_red")));
}

void ScanPhotoAlbumVC::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  // The arrow keys turn the pages.
  collectionView()->setFocus();
}

void ScanPhotoAlbumVC::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (NavigationController* nav = navigationController())
    nav->navigationBar()->setBackgroundImage(stretchableBarImage(Image::named("home_nav_bg")));
}

bool ScanPhotoAlbumVC::eventFilter(QObject* watched, QEvent* event) {
  // The pager reaches 10 px past each edge of the view, so a page is the view's width plus 20.
  // reloadPhotoeData then lays the pages out at the new width and scrolls to the same page again.
  if (watched == view() && event->type() == QEvent::Resize && m_collectionView) {
    m_collectionView->setGeometry(-10, 0, view()->width() + 20, view()->height());
    m_bottomView->setGeometry(0, view()->height() - 50, view()->width(), 50);
    // The edit button keeps 50 px from the bar's right edge, as set when it was made.
    m_editButton->move(m_bottomView->width() - 50, 10);
    reloadPhotoeData();
  }
  return BaseViewController::eventFilter(watched, event);
}

void ScanPhotoAlbumVC::leftButtonHandle(QObject*) {
  if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

QLabel* ScanPhotoAlbumVC::numberLabel() {
  // Made once; later calls return the same label.
  if (!m_numberLabel) {
    auto* label = new QLabel(QStringLiteral("0/0"));
    label->setObjectName("numberLabel");
    label->setFixedSize(100, 24);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: white; font-size: 18px; background: transparent;");
    m_numberLabel = label;
  }
  return m_numberLabel;
}

QPushButton* ScanPhotoAlbumVC::shareButton() {
  if (!m_shareButton) {
    auto* b = new QPushButton(QStringLiteral("分享"));
    b->setObjectName("shareButton");
    b->setFixedSize(40, 40);
    b->setFlat(true);
    b->setFocusPolicy(Qt::TabFocus);  // a click leaves the keys with the pages
    b->setStyleSheet("color: white;");
    connect(b, &QPushButton::clicked, this, [this] { sharePhotoClick(); });
    m_shareButton = b;
  }
  return m_shareButton;
}

QWidget* ScanPhotoAlbumVC::bottomView() {
  if (!m_bottomView) {
    // The bar is a child of view(), 50 px high along its bottom, and owns both buttons; all three
    // are made together here.
    auto* bar = new QWidget(view());
    bar->setObjectName("bottomView");
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet("#bottomView { background: rgba(0, 0, 0, 204); } QPushButton { color: white; }");
    bar->setGeometry(0, view()->height() - 50, view()->width(), 50);
    m_bottomView = bar;
    m_deleButton = new QPushButton(QStringLiteral("删除"), bar);
    m_deleButton->setObjectName("deleButton");
    m_deleButton->setGeometry(10, 10, 40, 30);
    m_deleButton->setFlat(true);
    m_deleButton->setFocusPolicy(Qt::TabFocus);
    connect(m_deleButton, &QPushButton::clicked, this, [this] { deletePhotoClick(); });
    m_editButton = new QPushButton(QStringLiteral("编辑"), bar);
    m_editButton->setObjectName("editButton");
    m_editButton->setGeometry(bar->width() - 50, 10, 40, 30);
    m_editButton->setFlat(true);
    m_editButton->setFocusPolicy(Qt::TabFocus);
    connect(m_editButton, &QPushButton::clicked, this, [this] { editPhotoClick(); });
    bar->show();
  }
  return m_bottomView;
}

// The comma operator makes sure the bar, and with it both buttons, exists before the pointer is
// returned.
QPushButton* ScanPhotoAlbumVC::editButton() { return bottomView(), m_editButton; }
QPushButton* ScanPhotoAlbumVC::deleButton() { return bottomView(), m_deleButton; }

QScrollArea* ScanPhotoAlbumVC::collectionView() {
  if (!m_collectionView) {
    // The pager's width is the page width (see pageWidth). Every scroll change relays out the
    // visible pages, and coming to rest after a fling updates the current page.
    auto* pager = new PagingScrollView(view());
    pager->setObjectName("collectionView");
    pager->setGeometry(-10, 0, view()->width() + 20, view()->height());
    pager->setStyleSheet("QScrollArea, #pages { background: transparent; }");
    auto* pages = new QWidget;
    pages->setObjectName("pages");
    pager->setWidget(pages);
    connect(pager->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutPages(); });
    connect(pager, &PagingScrollView::didEndDecelerating, this, [this] { scrollViewDidEndScrolling(); });
    m_collectionView = pager;
    m_pages = pages;
    pager->show();
  }
  return m_collectionView;
}

// 0 until the pager exists; layoutPages and scrollViewDidEndScrolling do nothing then.
int ScanPhotoAlbumVC::pageWidth() const { return m_collectionView ? m_collectionView->width() : 0; }

void ScanPhotoAlbumVC::setTitleForPage() {
  // One-based for display: page 0 of three records reads "1/3".
  numberLabel()->setText(QString("%1/%2").arg(m_currentPage + 1).arg(m_scanArray.size()));
}

void ScanPhotoAlbumVC::reloadPhotoeData() {
  // m_popped limits this to the first time the list is found empty. The screen pops only when it
  // is on top, but the empty list is emitted either way.
  if (m_scanArray.isEmpty() && !m_popped) {
    m_popped = true;
    if (NavigationController* nav = navigationController())
      if (nav->topViewController() == this) nav->popViewControllerAnimated(true);
    emit feedBackAssetsArrayAfterOperate(m_scanArray);
  }
  shareButton()->setHidden(m_scanArray.isEmpty());
  collectionView();
  // Every page gets its record again.
  for (ScanPicArrayCell* c : std::as_const(m_cells)) {
    c->hide();
    m_freeCells.append(c);
  }
  m_cells.clear();
  m_collectionView->setPageCount(int(m_scanArray.size()));
  // The content moves with the offset: the page shown is the page set.
  m_collectionView->setPage(m_currentPage);
  setTitleForPage();
  layoutPages();
}

// Places cells on the pages the viewport overlaps. With w = 340 and offset 500, first = 1 and last
// = 839/340 = 2, so pages 1 and 2 get cells; at offset 680 only page 2 does. Cells outside that
// range are hidden into m_freeCells.
void ScanPhotoAlbumVC::layoutPages() {
  const int w = pageWidth();
  if (!m_pages || w <= 0 || m_scanArray.isEmpty()) return;
  const int x = m_collectionView->horizontalScrollBar()->value();
  const int first = std::clamp(x / w, 0, int(m_scanArray.size()) - 1);
  const int last = std::clamp((x + w - 1) / w, 0, int(m_scanArray.size()) - 1);
  for (auto it = m_cells.begin(); it != m_cells.end();) {
    if (it.key() >= first && it.key() <= last) { ++it; continue; }
    it.value()->hide();
    m_freeCells.append(it.value());
    it = m_cells.erase(it);
  }
  for (int page = first; page <= last; ++page) {
    if (m_cells.contains(page)) continue;
    ScanPicArrayCell* c = nullptr;
    if (m_freeCells.isEmpty()) {
      // Only new cells get the callbacks; a reused cell keeps the ones set here. Drags and wheel
      // turns on a cell are passed on to the pager.
      c = new ScanPicArrayCell(m_pages);
      c->onSingleTap = [this] { singleTapHandle(); };
      c->onDragBegin = [this](double x, quint64 t) { m_collectionView->beginDrag(x, t); };
      c->onDrag = [this](double x, quint64 t) { m_collectionView->dragTo(x, t); };
      c->onDragEnd = [this](double x, quint64 t) { m_collectionView->endDrag(x, t); };
      c->onWheel = [this](QWheelEvent* e) { m_collectionView->scrollBy(e); };
    } else {
      c = m_freeCells.takeLast();
      c->prepareForReuse();
    }
    // Page n sits at n times the page width inside the content widget.
    c->setGeometry(page * w, 0, w, m_collectionView->height());
    c->setAssetModel(m_scanArray[page]);
    c->show();
    m_cells.insert(page, c);
  }
}

int ScanPhotoAlbumVC::contentOffset() const {
  return m_collectionView ? m_collectionView->horizontalScrollBar()->value() : 0;
}

void ScanPhotoAlbumVC::setContentOffset(int x) {
  collectionView();
  // Setting the page first stops a running movement, then the exact offset is applied and the
  // current page read from it. With x = 700 and w = 340: setPage(2), offset 700, current page
  // 700/340 = 2.
  m_collectionView->setPage(x / std::max(1, pageWidth()));  // ends any movement
  m_collectionView->horizontalScrollBar()->setValue(x);
  scrollViewDidEndScrolling();
}

void ScanPhotoAlbumVC::scrollViewDidEndScrolling() {
  // Every way of coming to rest updates the page, so the page acted on is the page shown.
  const int x = contentOffset();
  const int w = pageWidth();
  // A negative offset or a pager without width leaves the current page as it was.
  if (x < 0 || w <= 0) return;
  didScrollToPage(x / w);
}

void ScanPhotoAlbumVC::didScrollToPage(int page) {
  m_currentPage = page;
  setTitleForPage();
}

void ScanPhotoAlbumVC::singleTapHandle() {
  // Full screen hides the navigation bar and the bottom bar together; a second tap shows both
  // again.
  m_isFullScreenPic = !m_isFullScreenPic;
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(m_isFullScreenPic, false);
  bottomView()->setHidden(m_isFullScreenPic);
}

// Called by every action before it reads currentRecord.
void ScanPhotoAlbumVC::finishSettling() {
  if (m_collectionView) m_collectionView->finishSettling();
}

const PhotoAssetModel* ScanPhotoAlbumVC::currentRecord() const {
  // Null when the list is empty or the page lies outside it. The pointer is into m_scanArray and
  // is valid only until that list is replaced.
  if (m_currentPage < 0 || m_currentPage >= m_scanArray.size()) return nullptr;
  return &m_scanArray[m_currentPage];
}

// --- Rebuild --------------------------------------------------------------------------------

void ScanPhotoAlbumVC::reloadAllAssetsAfterBrenkEdit(int page) {
  PhotoLibrary::instance().enumerateAssets(
      kAlbumTitle,
      [this, page](const PhotoAlbum&, const QList<PhotoAsset>& assets) {
        QList<PhotoAssetModel> list;
        list.reserve(assets.size());
        // The library's order is reversed, so the last asset listed becomes page 0.
        for (auto it = assets.crbegin(); it != assets.crend(); ++it) list.append(PhotoAssetModel(*it));
        m_scanArray = list;
        // The requested page is clamped to the new list: page 5 of three assets becomes 2, and an
        // empty list gives 0, which makes reloadPhotoeData pop the screen.
        m_currentPage = list.isEmpty() ? 0 : std::clamp(page, 0, int(list.size()) - 1);
        reloadPhotoeData();
        emit rebuilt();
      },
      [](const QString&) { alert(QStringLiteral("相册访问失败.")); }, this);
}

// --- Share ----------------------------------------------------------------------------------

void ScanPhotoAlbumVC::sharePhotoClick() {
  finishSettling();
  auto* sheet = new AlertController(kTip, QString(), AlertController::Style::ActionSheet);
  const QStringList titles = {QStringLiteral("分享到微信好友"), QStringLiteral("分享到微信朋友圈"),
                              QStringLiteral("分享到新浪微博")};
  QPointer<ScanPhotoAlbumVC> self(this);
  // The three share rows get codes 0, 1 and 2, and cancel gets 3, which actionSheet ignores. The
  // QPointer skips the call when the screen is gone before a choice is made.
  for (int code = 0; code < titles.size(); ++code)
    sheet->addAction({titles[code], AlertController::ActionStyle::Default, [self, code] {
                        if (self) self->actionSheet(code);
                      }});
  sheet->addAction({QStringLiteral("取消"), AlertController::ActionStyle::Cancel, [self, n = int(titles.size())] {
                      if (self) self->actionSheet(n);
                    }});
  sheet->presentInKeyWindow();
}

void ScanPhotoAlbumVC::actionSheet(int code) {
  // Codes 0 and 1 both go to WeChat and differ only in the code handed on unchanged to
  // sharePictureToWechat.
  if (code == 0 || code == 1) {
    if (!WeChatComponent::instance().isWXAppInstalled()) {
      alert(QStringLiteral("您未安装微信客户端，请安装后再使用此功能"));
      return;
    }
    getComposedImageWithSuccess([code](const QImage& composed, const QImage& thumb) {
      Helpers::sharePictureToWechat(composed, thumb, code);
    });
  } else if (code == 2) {
    getComposedImageWithSuccess([this](const QImage& composed, const QImage&) { sharePictureToWeiBo(composed); });
  }
}

void ScanPhotoAlbumVC::getComposedImageWithSuccess(std::function<void(const QImage&, const QImage&)> success) {
  finishSettling();
  const PhotoAssetModel* record = currentRecord();
  if (!record) return;
  PhotoLibrary::instance().assetForUrl(
      record->photoAssetURL(),
      [success = std::move(success)](const std::optional<PhotoAsset>& asset) {
        // An asset the library cannot find ends the share without a message.
        if (!asset) return;
        const QImage photo = asset->fullScreenImage();
        if (photo.isNull()) {
          alert(kCannotOpen);
          return;
        }
        // Without an orientation value it is 0, which gives the default mark at scale 1.
        const int orientation = asset->metadata().value("Orientation", 0).toInt();
        const Watermark w = watermarkFor(orientation, ScreenInfo::currentModeSize());
        QImage thumb = asset->aspectRatioThumbnail();
        // For orientation 6 the thumbnail is passed through JPEG at quality 20 and decoded again
        // before it is shared.
        if (orientation == 6) thumb = JpegCodec::decode(JpegCodec::encode(thumb, 20));
        QImage mark = Image::named(w.mark).toImage();
        // The mark is drawn at its size in points.
        if (mark.devicePixelRatio() != 1.0) {
          // A 120x60 pixel mark at ratio 2 becomes 60x30 pixels at ratio 1.
          mark = mark.scaled((QSizeF(mark.size()) / mark.devicePixelRatio()).toSize(), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
          mark.setDevicePixelRatio(1.0);
        }
        if (success) success(Helpers::addPrintImg(mark, photo, w.scale), thumb);
      },
      [](const QString&) { alert(QStringLiteral("获取照片时发生了错误！")); }, this);
}

void ScanPhotoAlbumVC::sharePictureToWeiBo(const QImage& image) {
  WeiboShare::SendMessageToWeiboRequest request;
  QByteArray data;
  {
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // A failed PNG save clears any partial bytes so that the JPEG below, at quality 100, is used
    // instead.
    if (!image.save(&buffer, "PNG")) data.clear();
  }
  if (data.isEmpty()) data = JpegCodec::encode(image, 100);
  request.message.imageObject.imageData = data;
  request.userInfo = weiboUserInfo();
  WeiboShare::instance().sendRequest(request);
}

// --- Edit -----------------------------------------------------------------------------------

void ScanPhotoAlbumVC::editPhotoClick() {
  // Opens the editor on the full-screen image of the page shown. Cancelling only dismisses it;
  // finishing hands the edited JPEG bytes to editorFinished.
  finishSettling();
  const PhotoAssetModel* record = currentRecord();
  if (!record) return;
  // Read off the main thread, as the pages are.
  PhotoLibrary::instance().fullScreenImage(
      record->photoAssetURL(),
      [this](const QImage& full) {
        if (full.isNull()) {
          alert(kCannotOpen);
          return;
        }
        auto* editor = new PhotoEditorViewController(full, this);
        connect(editor, &PhotoEditorViewController::cancelled, this, [this](bool) {
          if (m_editor) m_editor->dismissViewControllerAnimated(true);
        });
        connect(editor, &PhotoEditorViewController::finished, this,
                [this](const QByteArray& jpeg) { editorFinished(jpeg); });
        m_editor = editor;
        presentViewController(editor, true);
      },
      [](const QString& error) { qCInfo(lcMedia).noquote() << "Brenk编辑图片获取失败-->" + error; }, this);
}

void ScanPhotoAlbumVC::editorFinished(const QByteArray& jpeg) {
  // Saves the edited JPEG as a new asset of kAlbumTitle. An empty URL means the save failed: a
  // notice is shown and the editor stays open. On success the list is rebuilt at page 0 after the
  // editor is dismissed, or at once when there is no editor.
  PhotoLibrary::instance().saveImageData(
      jpeg, kAlbumTitle,
      [this](const QString& url, const QString&) {
        if (url.isEmpty()) {
          alert(QStringLiteral("BrenkSDK编辑照片保存错误！"));
          return;
        }
        QPointer<ScanPhotoAlbumVC> self(this);
        auto rebuild = [self] {
          if (self) self->reloadAllAssetsAfterBrenkEdit(0);
        };
        if (m_editor)
          m_editor->dismissViewControllerAnimated(true, rebuild);
        else
          rebuild();
      },
      this);
}

// --- Delete ---------------------------------------------------------------------------------

void ScanPhotoAlbumVC::deletePhotoClick() {
  finishSettling();
  if (!currentRecord()) return;
  // Linux has no system prompt before a deletion: the screen asks itself.
  QPointer<ScanPhotoAlbumVC> self(this);
  // Deletion happens only when the second button, 删除, is chosen; the QPointer drops the answer
  // when the screen is gone.
  AlertController::show(kTip, QStringLiteral("确定删除这张照片吗？"), {QStringLiteral("取消"), QStringLiteral("删除")},
                        [self](int index) {
                          if (self && index == 1) self->deleteCurrentPhoto();
                        }, 0);
}

// Deletes the asset shown after checking its id is among the album's assets; with no record or no
// match nothing is deleted and deletionDone is not emitted.
void ScanPhotoAlbumVC::deleteCurrentPhoto() {
  finishSettling();
  const PhotoAssetModel* record = currentRecord();
  if (!record) return;
  // The asset shown, by its URL, and only when it lies in the album the pager reads (the first
  // of that title): never one of another album, never one picked by position.
  PhotoLibrary& library = PhotoLibrary::instance();
  const PhotoAlbum album = library.album(kAlbumTitle);
  const QString url = record->photoAssetURL();
  const QString id = PhotoAsset::idFromUrl(url);
  bool inAlbum = false;
  for (const PhotoAsset& a : library.assets(album))
    if (a.id() == id) {
      inAlbum = true;
      break;
    }
  if (!inAlbum) return;
  const int page = m_currentPage;
  QPointer<ScanPhotoAlbumVC> self(this);
  library.deleteAssets({url}, [self, page](bool success, const QString& error) {
    // The answer comes on the library's worker; the screen is touched on the main queue only.
    Scheduler::instance().post([self, page, success, error] {
      if (!self) return;
      if (success)
        self->reloadAllAssetsAfterBrenkEdit(page == 0 ? 0 : page - 1);
      else
        qCInfo(lcMedia).noquote() << "删除失败 Error: " + error;
      // Emitted after both a success and a failure.
      emit self->deletionDone(success);
    });
  });
}
