// The window's state file: the input is the ini file that start-up reads
// into the settings controls (LoadFormState) and closing writes back over,
// keeping what it does not own (SaveFormState). The window is built once,
// off screen, with one control of each kind the reader fills, named as the
// main window's keys; every input starts from the same control values.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "src/app/window/form_state.h"
#include "src/app/window/spin_edit.h"

namespace {

// No control carries it, so every control is read and written.
constexpr int kSkipNothing = -12345;

class StateWindow {
 public:
  StateWindow() {
    window_.setObjectName("Form1");
    spin_ = new pixdoc::SpinEdit(&window_, pixdoc::SettingRange{1, 100}, 3, 15);
    spin_->setObjectName("SpinEdit1");
    edit_ = new QLineEdit(&window_);
    edit_->setObjectName("e_ext");
    list_ = new QComboBox(&window_);
    list_->addItems({"a", "b", "c"});
    list_->setObjectName("cb_yy");
    box_ = new QCheckBox(&window_);
    box_->setObjectName("ck_tif");
    components_ = {spin_, edit_, list_, box_};
  }

  void Reset() {
    window_.setGeometry(10, 10, 640, 480);
    spin_->SetText("15");
    edit_->setText("*.jpg,*.tif");
    list_->setCurrentIndex(0);
    box_->setChecked(true);
  }

  QWidget& Window() { return window_; }
  const std::vector<QObject*>& Components() const { return components_; }

 private:
  QWidget window_;
  pixdoc::SpinEdit* spin_;  // children of window_
  QLineEdit* edit_;
  QComboBox* list_;
  QCheckBox* box_;
  std::vector<QObject*> components_;
};

struct Gui {
  std::unique_ptr<QApplication> app;
  std::unique_ptr<StateWindow> window;  // destroyed before the application
};

Gui& TheGui() {
  static Gui gui = [] {
    static int argc = 1;
    static char name[] = "pixdoc_state_file_fuzz";
    static char* argv[] = {name, nullptr};
    Gui made;
    made.app = std::make_unique<QApplication>(argc, argv);
    made.window = std::make_unique<StateWindow>();
    return made;
  }();
  return gui;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  (void)TheGui();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = pixdoc::fuzz::Scratch().Write("state.ini", data, size);
  StateWindow& state = *TheGui().window;
  state.Reset();
  pixdoc::LoadFormState(state.Window(), state.Components(), file, kSkipNothing);
  pixdoc::SaveFormState(state.Window(), state.Components(), file, kSkipNothing);
  return 0;
}
