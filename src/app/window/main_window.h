// The main window "Form1": the settings panel, the four tabs with the usage
// text, the two run logs and the version history, the progress bar and the
// status panel. It is the run driver's front end; the runs themselves
// belong to the driver.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "settings/conversion_settings.h"
#include "app/window/skin.h"
#include "convert/run_driver.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace pixdoc {

class SpinEdit;

// The tag of the memos whose text never enters the state file.
inline constexpr int kMemoTag = 1;

class TForm1 : public QWidget, public RunFrontEnd {
  Q_OBJECT

 public:
  // Seams for the dialogs, so tests (and other front ends) can answer them.
  using ImagePicker = std::function<std::string(QWidget* owner)>;
  using FolderPicker = std::function<std::string(const std::string& title,
                                                 const std::string& initialFolder, bool newStyle)>;
  using StartupDeploy = std::function<void()>;

  static constexpr int kDesignedWidth = 1412;
  static constexpr int kDesignedHeight = 722;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The components in creation order: what the state file walks.
  const std::vector<QObject*>& Components() const { return components_; }

  void SetImagePicker(ImagePicker picker) { imagePicker_ = std::move(picker); }
  void SetFolderPicker(FolderPicker picker) { folderPicker_ = std::move(picker); }
  void SetStartupDeploy(StartupDeploy deploy) { startupDeploy_ = std::move(deploy); }
  void SetRunOptions(RunOptions options) { runOptions_ = std::move(options); }
  // Empty: the state file beside the program.
  void SetStateFile(std::string file) { stateFile_ = std::move(file); }

  bool RunActive() const { return runActive_; }
  SkinData& Skin() { return skin_; }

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

  // Event handlers.
  void FormShow();
  void Timer1Timer();
  void SpeedButton2Click();
  void SpeedButton1Click();
  void SpeedButton9Click();
  void FormClose();

  // Controls, named as the state file and the logs know them.
  QFrame* Panel1;
  QToolButton* SpeedButton10;
  QToolButton* SpeedButton2;
  QToolButton* SpeedButton1;
  QLabel* Label2;
  SpinEdit* SpinEdit1;
  QLabel* Label3;
  SpinEdit* SpinEdit2;
  QCheckBox* ck_tif;
  QLabel* Label1;
  SpinEdit* SpinEdit3;
  QCheckBox* CheckBox1;
  QLabel* Label6;
  SpinEdit* SpinEdit4;
  QCheckBox* CheckBox2;
  QLabel* Label5;
  QLineEdit* e_ext;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QLabel* Label7;
  QComboBox* cb_yy;
  QLabel* Image1;
  QTabWidget* RzPageControl1;
  QPlainTextEdit* Memo3;
  QPlainTextEdit* Memo1;
  QPlainTextEdit* Memo2;
  QPlainTextEdit* Memo4;
  QProgressBar* ProgressBar1;
  QLabel* Panel2;
  QTimer* Timer1;

 signals:
  // After the settings came back from the state file (start-up step 10).
  void StartupRestored();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateSettingsPanel();
  void CreatePages();
  void CreateBottom();
  template <typename T>
  T* Own(T* component, const char* name);
  QPlainTextEdit* LogMemo(RunLog log) const;
  void Run(bool single, const std::string& input, const std::string& output);

  std::vector<QObject*> components_;
  SkinData skin_;
  ImagePicker imagePicker_;
  FolderPicker folderPicker_;
  StartupDeploy startupDeploy_;
  RunOptions runOptions_;
  std::string stateFile_;
  bool runActive_ = false;
  bool closePending_ = false;
};

}  // namespace pixdoc
