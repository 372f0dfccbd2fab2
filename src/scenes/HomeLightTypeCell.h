#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class LightToast;
class ScenePictureDownload;
namespace platform {
class GifPlayer;
}

// The carousel page of a scene the server offers but that is not downloaded yet: a download
// backdrop with a download button. A tap fetches the scene's pictures (ScenePictureDownload);
// when the carousel rests on the page ("showToast" with this page), the scene's tips panel
// springs up from the bottom. The delegate (the home screen) gets, when it has them, the slots
// viewLightIntroduceDetail(int, QString) and finishDownloadNewSceneReturn(int, QString).
class HomeLightTypeCell : public QWidget {
  Q_OBJECT
public:
  static constexpr double kToastHeightRatio = 0.385;
  static constexpr double kSpringBounciness = 10;

  explicit HomeLightTypeCell(QWidget* parent = nullptr);
  ~HomeLightTypeCell() override;

  void setDelegate(QObject* delegate) { m_delegate = delegate; }
  QObject* delegate() const { return m_delegate; }
  void setIndexRow(int row) { m_indexRow = row; }
  int indexRow() const { return m_indexRow; }
  // The scene of the page; a cell made while that scene downloads shows the download.
  void setLightName(const QString& name);
  QString lightName() const { return m_lightName; }
  void setLightTips(const QString& tips) { m_lightTips = tips; }
  QString lightTips() const { return m_lightTips; }

  QLabel* bgView() const { return m_bgView; }
  QLabel* newAlertIV() const { return m_newAlertIV; }
  platform::GifPlayer* downloadGif();
  bool isDownloading() const { return m_downloading; }

  // The download button's tap: the tips panel goes, then the pictures are fetched.
  void downLoadTap();
  void downloadImagesFromServe();
  // "showToast" with a page number: the tips panel rises when it is this cell's page.
  void showToastWhenSceneDisplay(int page);
  void clearExistToastView();
  LightToast* toast() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void layoutViews();
  void setDownloading(bool on);
  // Shows `download` under way and its end.
  void follow(ScenePictureDownload* download);

  QPointer<QObject> m_delegate;
  int m_indexRow = -1;
  QString m_lightName;
  QString m_lightTips;
  QLabel* m_bgView;
  QLabel* m_newAlertIV;
  platform::GifPlayer* m_downloadGif = nullptr;
  bool m_downloading = false;
  QPointer<ScenePictureDownload> m_download;
};
