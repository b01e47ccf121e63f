// The main window "Form1": the settings panel, the four tabs with the usage
// text, the two run logs and the version history, the progress bar and the
// status panel. It is the run driver's front end; the runs themselves
// belong to the driver.
#pragma once

#include <QPoint>
#include <QRect>
#include <QStyle>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "src/app/window/skin.h"
#include "src/run/run_driver.h"
#include "src/settings/conversion_settings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace pixdoc {

class MoreSettingsDialog;
class SpinEdit;

// The tag of the controls whose text never enters the state file: the usage
// text, the two logs and the version history.
inline constexpr int kUnsavedTag = 1;

// The Qt object names of the window and its controls are the designed ones
// ("Form1", "SpinEdit1", "ck_tif" ...): the state file uses them as section
// and keys, and the skin's style sheet selects by them. The C++ names say
// what each control holds.
class MainWindow : public QWidget, public RunFrontEnd {
  Q_OBJECT

 public:
  // Seams for the dialogs, so tests (and other front ends) can answer them.
  using ImagePicker = std::function<std::string(QWidget* owner)>;
  using FolderPicker = std::function<std::string(const std::string& title,
                                                 const std::string& initialFolder, bool newStyle)>;
  using StartupDeploy = std::function<void()>;

  static constexpr int kDesignedWidth = 1412;
  static constexpr int kDesignedHeight = 722;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The components in creation order: what the state file walks.
  const std::vector<QObject*>& Components() const { return components_; }

  void SetImagePicker(ImagePicker picker) { imagePicker_ = std::move(picker); }
  void SetFolderPicker(FolderPicker picker) { folderPicker_ = std::move(picker); }
  void SetStartupDeploy(StartupDeploy deploy) { startupDeploy_ = std::move(deploy); }
  void SetRunOptions(RunOptions options) { runOptions_ = std::move(options); }
  // Empty: the state file beside the program.
  void SetStateFile(std::string file) { stateFile_ = std::move(file); }

  bool RunActive() const { return runActive_; }

  ConversionSettings ReadConversionSettings() const;

  // RunFrontEnd
  void ClearLog(RunLog log) override;
  void AppendLog(RunLog log, const std::string& line) override;
  std::vector<std::string> LogLines(RunLog log) const override;
  void SetStatusText(const std::string& text) override;
  std::string IdleStatusText() const override;
  void SetProgressMax(int maximum) override;
  void SetProgressPosition(int position) override;
  void SelectTab(int index) override;
  ConversionSettings ReadSettings() override;
  std::string MaskListText() const override;

  // The settings panel, in the order the window creates its controls.
  QFrame* settingsPanel;
  QToolButton* exitButton;
  QToolButton* singleImageButton;
  QToolButton* folderRunButton;
  SpinEdit* colourFactorEdit;
  SpinEdit* grayFactorEdit;
  QCheckBox* bwToJbig2Box;
  SpinEdit* bwFactorEdit;
  QCheckBox* bwAsColourBox;
  SpinEdit* jpegQualityEdit;
  QCheckBox* colourToJpeg2000Box;
  QLineEdit* maskListEdit;
  QCheckBox* twoLayerBox;
  QCheckBox* textRedBox;
  QComboBox* ocrLanguageList;
  QLabel* logoPicture;
  // Opens the dialog of the further settings; its controls are created
  // after every other component, so their keys follow in the state file.
  QPushButton* moreSettingsButton;
  MoreSettingsDialog* moreSettings;
  // The tabs and their texts, in tab order.
  QTabWidget* tabs;
  QPlainTextEdit* usageText;
  QPlainTextEdit* qualifiedLog;
  QPlainTextEdit* unqualifiedLog;
  QPlainTextEdit* versionHistory;
  // The bottom of the window.
  QProgressBar* runProgress;
  QLabel* statusPanel;
  QTimer* startupTimer;

 public slots:
  // Shown (not restored from the task bar): first tab, skin, captions, idle
  // status, usage text in both logs; then the start-up timer is armed.
  void OnShown();
  // The start-up timer's only tick: the window fitted to the work area and
  // the saved settings put back, then the JBIG2 encoder deployed.
  void OnStartupTimer();
  void OnSingleImageClicked();
  void OnFolderRunClicked();
  void OnExitClicked();
  void OnMoreSettingsClicked();
  // Closing: the place, size and settings saved, then the skin switched off.
  void OnClosing();

 signals:
  // The settings controls hold the values saved at the last close, and the
  // encoder is not yet deployed.
  void StartupRestored();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateSettingsPanel();
  void CreateRunButtons();
  void CreateConversionSettings();
  void CreateMaskList();
  void CreateOcrSettings();
  void ConnectRunButtons();
  void SetSettingsTabOrder();
  void CreatePages();
  void CreateBottom();
  void CreateMoreSettings();
  template <typename T>
  T* Own(T* component, const char* name);
  QToolButton* NewRunButton(const char* name, const char* caption, QStyle::StandardPixmap icon,
                            QRect geometry);
  QLabel* NewLabel(const char* name, const char* caption, QPoint at);
  SpinEdit* NewSettingEdit(const char* name, QPoint at, SettingRange range, int value);
  QCheckBox* NewSettingBox(const char* name, const char* caption, QPoint at, bool checked);
  QPlainTextEdit* LogMemo(RunLog log) const;
  void Run(bool single, const std::string& input, const std::string& output);
  void Watch(const std::string& input, const std::string& output);

  std::vector<QObject*> components_;
  WindowSkin skin_;
  ImagePicker imagePicker_;
  FolderPicker folderPicker_;
  StartupDeploy startupDeploy_;
  RunOptions runOptions_;
  std::string stateFile_;
  bool runActive_ = false;
  bool closePending_ = false;
  // A batch conversion that goes on watching its input folder, and whether
  // the operator asked it to end.
  bool watching_ = false;
  bool stopWatching_ = false;
};

}  // namespace pixdoc
